/*
 * Joins one BoundedHttpReply to a deadline and to the event that wakes whoever awaits the
 * exchange. Arriving bytes go through take() into body_, and the finished signal takes the rest
 * before it sets finished_, so a woken caller finds all that came. Deadline and owner both end the
 * exchange through abort(); timedOut_ tells them apart afterwards.
 */
#include "app/support/guarded_reply.h"

namespace koravo {

QNetworkRequest GuardedReply::withoutRedirects(QNetworkRequest request) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

GuardedReply::GuardedReply(const QNetworkRequest& request, const QByteArray& body, Scheduler& scheduler,
                           Duration deadline)
    : scheduler_(scheduler), reply_(new BoundedHttpReply(request, body, kMaxBodyBytes)) {
  QNetworkReply* reply = reply_;
  QObject::connect(reply, &QNetworkReply::readyRead, &context_, [this] { take(); });
  QObject::connect(reply, &QNetworkReply::finished, &context_, [this] {
    take();
    finished_.set();
  });
  // timedOut_ is set before the abort, so whoever the abort wakes reads timedOut, not cancelled.
  deadline_ = scheduler_.schedule(deadline, [this] {
    deadline_ = 0;
    timedOut_ = true;
    abort();
  });
  // A finished signal sent before the connects above is lost, so that end is handled here, or the
  // awaiter would wait on.
  if (reply->isFinished()) {
    take();
    finished_.set();
  }
}

GuardedReply::~GuardedReply() {
  if (deadline_ != 0) scheduler_.cancel(deadline_);
  if (!reply_) return;
  // Disconnected first, so the abort below cannot call back into a guard being destroyed.
  QObject::disconnect(reply_, nullptr, &context_, nullptr);
  if (!reply_->isFinished()) reply_->abort();
  reply_->deleteLater();
}

void GuardedReply::abort() {
  if (reply_ && !reply_->isFinished()) reply_->abort();
}

std::optional<TransportFailure> GuardedReply::transportFailure() const {
  if (!reply_) return TransportFailure::cancelled;
  if (timedOut_ || reply_->error() == QNetworkReply::TimeoutError) return TransportFailure::timedOut;
  if (tooLarge()) return std::nullopt;
  // The server was reached: an answer that breaks its framing is no network failure.
  if (malformed()) return TransportFailure::brokenOff;
  switch (reply_->error()) {
    case QNetworkReply::NoError: return std::nullopt;
    case QNetworkReply::OperationCanceledError: return TransportFailure::cancelled;
    default: return TransportFailure::unreachable;
  }
}

std::string GuardedReply::failureDetail() const {
  if (timedOut_) return "no whole answer before the deadline";
  if (!reply_) return "the reply is gone";
  return reply_->errorString().toStdString();
}

// Read as it comes; the reply never decodes past the cap, so neither buffer holds more.
void GuardedReply::take() {
  if (reply_) body_ += reply_->readAll();
}

}  // namespace koravo
