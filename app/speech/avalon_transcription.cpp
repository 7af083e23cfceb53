/*
 * Uploads one recording to the Avalon service as a multipart form and returns the text decoded
 * from the answer. transcribe checks its input, builds the whole body in memory, waits for a
 * GuardedReply and then sorts the outcome: a failed connection becomes an AvalonTransportError, an
 * unusable answer an AvalonFailure. An AvalonUploadAbort shared with the caller can end the upload
 * before it is sent or while its reply is running.
 */
#include "app/speech/avalon_transcription.h"

#include <QNetworkRequest>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

#include "KoravoCore/log/debug_log.h"

#ifndef KORAVO_AVALON_BASE_URL
// defaultEndpoint joins this and the path as they are; no slash is added or dropped between them.
#define KORAVO_AVALON_BASE_URL "https://api.aquavoice.com"
#endif

namespace koravo {

namespace {

QByteArray upperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8(); }

std::string failureName(const AvalonFailure& failure) {
  switch (failure.code()) {
    case AvalonFailure::Code::http: return "http status=" + std::to_string(failure.status());
    case AvalonFailure::Code::missingKey: return "missingKey";
    case AvalonFailure::Code::emptyAudio: return "emptyAudio";
    case AvalonFailure::Code::tooLarge: return "tooLarge";
    case AvalonFailure::Code::invalidResponse: return "invalidResponse";
    case AvalonFailure::Code::timedOut: return "timedOut status=504";
  }
  return "unknown";
}

}  // namespace

// description() reads kind_, so kind_ must be initialized before text_; the order of declaration
// in the class decides that, not the order of this list.
AvalonTransportError::AvalonTransportError(Kind kind, QNetworkReply::NetworkError error, std::string detail)
    : kind_(kind), error_(error), detail_(std::move(detail)), text_(description()) {}

// A new Kind needs a case here, in shortDescription and in name. Without one the two descriptions
// come out empty and name gives "unknown".
std::string AvalonTransportError::description(DisplayLanguage language) const {
  switch (kind_) {
    case Kind::unreachable: return localized("Avalonに接続できず、音声を送れませんでした", language);
    case Kind::timedOut: return localized("Avalonから時間内に応答がなく、送信を止めました", language);
    case Kind::brokenOff: return localized("Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました", language);
    case Kind::cancelled: return localized("Avalonへの音声の送信を取り消しました", language);
  }
  return {};
}

std::string AvalonTransportError::shortDescription(DisplayLanguage language) const {
  switch (kind_) {
    case Kind::unreachable: return localized("Avalonに接続できませんでした", language);
    case Kind::timedOut: return localized("Avalonが時間内に応答しませんでした", language);
    case Kind::brokenOff: return localized("Avalonの応答が壊れていました", language);
    case Kind::cancelled: return localized("Avalonへの送信を取り消しました", language);
  }
  return {};
}

std::string_view AvalonTransportError::name(Kind kind) {
  switch (kind) {
    case Kind::unreachable: return "unreachable";
    case Kind::timedOut: return "timedOut";
    case Kind::brokenOff: return "brokenOff";
    case Kind::cancelled: return "cancelled";
  }
  return "unknown";
}

void AvalonUploadAbort::abort() {
  // Set before the reply is stopped, because QNetworkReply::abort() emits finished() and
  // transcribe then looks at this flag. With no reply attached yet, the flag alone makes
  // transcribe stop before sending.
  aborted_ = true;
  if (reply_ && !reply_->isFinished()) reply_->abort();
}

AvalonTranscription::AvalonTranscription(QUrl endpoint, Scheduler& scheduler, LogSink log)
    : endpoint_(std::move(endpoint)), scheduler_(scheduler), log_(log ? std::move(log) : debugLogSink()) {}

QUrl AvalonTranscription::defaultEndpoint() {
  static const QUrl endpoint(QString::fromUtf8(KORAVO_AVALON_BASE_URL) +
                             QString::fromUtf8(avalon::kPath.data(), static_cast<qsizetype>(avalon::kPath.size())));
  return endpoint;
}

// The arguments are taken by value because the coroutine outlives the call that started it. It
// still uses log_ after the wait, so this object must live until the task is done.
QCoro::Task<std::string> AvalonTranscription::transcribe(QByteArray audio, std::string locale, QString apiKey,
                                                         std::shared_ptr<AvalonUploadAbort> abort) const {
  // Stands outside the try below, so a failure thrown here reaches the caller without a log line
  // from this function.
  avalon::validate(apiKey.toStdString(), static_cast<size_t>(audio.size()));
  if (abort && abort->isAborted()) {
    throw AvalonTransportError(TransportFailure::cancelled, QNetworkReply::OperationCanceledError, "aborted before sending");
  }

  // The same boundary has to appear in the prefix, the suffix and the Content-Type header, or the
  // form cannot be taken apart.
  const QByteArray boundary = "Koravo-" + upperUuid();
  const std::string prefix = avalon::bodyPrefix(boundary.toStdString(), avalon::languageValue(locale));
  const std::string suffix = avalon::bodySuffix(boundary.toStdString());
  QByteArray body;
  // Room for all three parts at once, so the appends do not reallocate and copy the audio again.
  body.reserve(static_cast<qsizetype>(prefix.size() + suffix.size()) + audio.size());
  body.append(prefix.data(), static_cast<qsizetype>(prefix.size()));
  body.append(audio);
  body.append(suffix.data(), static_cast<qsizetype>(suffix.size()));
  audio.clear();  // the body holds the only other copy

  QNetworkRequest request = GuardedReply::withoutRedirects(QNetworkRequest(endpoint_));
  request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
  request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
  // New for each call, so sending the same recording again counts as a separate request under this
  // header.
  request.setRawHeader("Idempotency-Key", upperUuid());

  GuardedReply exchange(request, body, scheduler_, std::chrono::seconds(avalon::kTimeoutSeconds));
  // No co_await lies between the check above and this line, so an abort on the same thread meets
  // either that check or an attached reply.
  if (abort) abort->reply_ = &exchange.reply();
  auto done = exchange.finished();
  co_await done;

  const QNetworkReply& reply = exchange.reply();
  std::optional<TransportFailure> transport = exchange.transportFailure();
  // An abort outranks every other outcome; even an answer that arrived whole is dropped.
  if (abort && abort->isAborted()) transport = TransportFailure::cancelled;
  if (transport) {
    // The key and the audio never appear here: the transport's words name only the connection.
    const std::string detail = exchange.failureDetail();
    log_("[Avalon] アップロード失敗 kind=" + std::string(AvalonTransportError::name(*transport)) + ": " + detail);
    // The reply's own code does not always fit the kind: when an abort comes after a complete
    // answer it may hold NoError, yet the caller must see OperationCanceledError.
    const QNetworkReply::NetworkError error = *transport == TransportFailure::timedOut    ? QNetworkReply::TimeoutError
                                              : *transport == TransportFailure::cancelled ? QNetworkReply::OperationCanceledError
                                                                                          : reply.error();
    throw AvalonTransportError(*transport, error, detail);
  }
  std::optional<std::string> text;
  try {
    // Checked before the status, so an oversized answer is an invalidResponse whatever its HTTP
    // status says.
    if (exchange.tooLarge()) throw AvalonFailure(AvalonFailure::Code::invalidResponse);
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw AvalonFailure(AvalonFailure::Code::invalidResponse);
    // Comes before the decoding, so that an error answer is judged by its status and not by its
    // body.
    avalon::checkStatus(status.toInt());
    const QByteArray& answer = exchange.body();
    text = avalon::decodeText(std::string_view(answer.constData(), static_cast<size_t>(answer.size())));
    // Only a missing text fails here; a decoded but empty one is returned as "".
    if (!text) throw AvalonFailure(AvalonFailure::Code::invalidResponse);
  } catch (const AvalonFailure& failure) {
    log_("[Avalon] アップロード失敗 kind=" + failureName(failure));
    // Rethrows the same object, so the caller still gets the code and the HTTP status.
    throw;
  }
  co_return *text;
}

}  // namespace koravo
