#include "app/speech/avalon_transcription.h"

#include <QNetworkRequest>
#include <QUuid>

#include <chrono>
#include <memory>

#include "app/support/guarded_reply.h"

#ifndef KORAVO_AVALON_BASE_URL
#define KORAVO_AVALON_BASE_URL "https://api.aquavoice.com"
#endif

namespace koravo {

namespace {
QByteArray upperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8(); }
}  // namespace

void AvalonUploadAbort::abort() {
  aborted_ = true;
  if (reply_ && !reply_->isFinished()) reply_->abort();
}

AvalonTranscription::AvalonTranscription(QUrl endpoint, Scheduler& scheduler)
    : endpoint_(std::move(endpoint)), scheduler_(scheduler) {}

QUrl AvalonTranscription::defaultEndpoint() {
  static const QUrl endpoint(QString::fromUtf8(KORAVO_AVALON_BASE_URL) +
                             QString::fromUtf8(avalon::kPath.data(), static_cast<qsizetype>(avalon::kPath.size())));
  return endpoint;
}

QCoro::Task<std::string> AvalonTranscription::transcribe(QByteArray audio, std::string locale, QString apiKey,
                                                         std::shared_ptr<AvalonUploadAbort> abort) const {
  avalon::validate(apiKey.toStdString(), static_cast<size_t>(audio.size()));
  if (abort && abort->isAborted()) {
    throw AvalonTransportError(QNetworkReply::OperationCanceledError, "Operation canceled");
  }

  const QByteArray boundary = "Koravo-" + upperUuid();
  const std::string prefix = avalon::bodyPrefix(boundary.toStdString(), avalon::languageValue(locale));
  const std::string suffix = avalon::bodySuffix(boundary.toStdString());
  QByteArray body;
  body.reserve(static_cast<qsizetype>(prefix.size() + suffix.size()) + audio.size());
  body.append(prefix.data(), static_cast<qsizetype>(prefix.size()));
  body.append(audio);
  body.append(suffix.data(), static_cast<qsizetype>(suffix.size()));
  audio.clear();  // the body holds the only other copy

  QNetworkRequest request = GuardedReply::withoutRedirects(QNetworkRequest(endpoint_));
  request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
  request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
  request.setRawHeader("Idempotency-Key", upperUuid());

  GuardedReply exchange(request, body, scheduler_, std::chrono::seconds(avalon::kTimeoutSeconds));
  if (abort) abort->reply_ = &exchange.reply();
  auto done = exchange.finished();
  co_await done;

  const QNetworkReply& reply = exchange.reply();
  if (abort && abort->isAborted()) throw AvalonTransportError(QNetworkReply::OperationCanceledError, "Operation canceled");
  if (exchange.timedOut()) throw AvalonTransportError(QNetworkReply::TimeoutError, "Network operation timed out");
  if (exchange.tooLarge()) throw AvalonFailure(AvalonFailure::Code::invalidResponse);
  // A reply that broke off or broke its framing is no answer, whatever status it began with.
  if (reply.error() != QNetworkReply::NoError) throw AvalonTransportError(reply.error(), reply.errorString().toStdString());
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw AvalonFailure(AvalonFailure::Code::invalidResponse);
  avalon::checkStatus(status.toInt());
  const QByteArray& answer = exchange.body();
  const auto text = avalon::decodeText(std::string_view(answer.constData(), static_cast<size_t>(answer.size())));
  if (!text) throw AvalonFailure(AvalonFailure::Code::invalidResponse);
  co_return *text;
}

}  // namespace koravo
