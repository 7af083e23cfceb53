// One POST to an outside service, guarded against a broken or hostile server: the body is taken in as it
// arrives and the exchange ends as soon as it passes the reply cap, when its framing breaks, when its
// deadline (counted from the start, not from the last byte) passes, or when the guard goes away
// unfinished. Main thread.
#pragma once

#include "KoravoCore/support/clock.h"
#include "app/speech/one_shot_event.h"
#include "app/support/bounded_http_reply.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

namespace koravo {

// How an exchange that brought no HTTP answer failed, in the kinds a user can act on.
enum class TransportFailure {
  unreachable,  // no connection (no network, an unknown name, refused, reset before any answer)
  timedOut,     // the deadline passed
  brokenOff,    // an answer began but broke off or broke its framing
  cancelled,    // aborted by its owner
};

class GuardedReply {
 public:
  // No reply body of an outside service is taken in past this.
  static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;

  // The request with redirects refused: a 3xx comes back as the answer, so the key and the upload never
  // travel to a host the user did not configure.
  static QNetworkRequest withoutRedirects(QNetworkRequest request);

  // Sends the request over a connection of its own and starts its deadline on `scheduler`.
  GuardedReply(const QNetworkRequest& request, const QByteArray& body, Scheduler& scheduler, Duration deadline);
  ~GuardedReply();
  GuardedReply(const GuardedReply&) = delete;
  GuardedReply& operator=(const GuardedReply&) = delete;

  // Keep the awaiter in a named variable before co_await; it resumes once the exchange ended, however.
  OneShotEvent::Awaiter finished() const { return finished_.wait(); }

  QNetworkReply& reply() const { return *reply_; }
  // Lets another thread ask for an abort through this thread's event loop.
  QObject& context() { return context_; }
  void abort();

  bool timedOut() const { return timedOut_; }
  // The body passed the cap, by its announced length or by the bytes that came; the exchange was aborted.
  bool tooLarge() const { return reply_ && reply_->tooLarge(); }
  // An answer came but broke its framing or the limits of its head.
  bool malformed() const { return reply_ && reply_->malformed(); }
  // Once finished: how it failed, or none when an HTTP answer came whole or was refused for its size
  // (tooLarge(), which each client treats as an unreadable answer).
  std::optional<TransportFailure> transportFailure() const;
  // The transport's own words for the failure: for the debug log, never for a window.
  std::string failureDetail() const;
  // Everything that came, once finished (meaningless when tooLarge()).
  const QByteArray& body() const { return body_; }

 private:
  void take();

  QObject context_;
  OneShotEvent finished_{&context_};
  Scheduler& scheduler_;
  QPointer<BoundedHttpReply> reply_;
  TimerId deadline_ = 0;
  QByteArray body_;
  bool timedOut_ = false;
};

}  // namespace koravo
