#include "app/support/sleep.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>

namespace koravo {

// Shared by the timer and the cancel: whichever comes first resumes the coroutine, the other finds it
// done (the timer of a cancelled sleep still fires later, as a no-op).
struct CancellableDelay::Wake {
  std::atomic<bool> done{false};
  std::coroutine_handle<> handle;

  void resume() {
    if (!done.exchange(true)) handle.resume();
  }
};

namespace {

// The object the resumes are posted to, on the main thread whichever thread cancels first; kept for the
// life of the program so that a late post always has a receiver.
QObject* resumeContext() {
  static QObject* const context = [] {
    auto* object = new QObject;
    object->moveToThread(QCoreApplication::instance()->thread());
    return object;
  }();
  return context;
}

}  // namespace

CancellableDelay::~CancellableDelay() {
  if (wake_) wake_->done = true;
}

void CancellableDelay::await_suspend(std::coroutine_handle<> handle) {
  auto wake = std::make_shared<Wake>();
  wake->handle = handle;
  wake_ = wake;
  scheduler_.schedule(delay_, [wake] { wake->resume(); });
  registration_ = std::make_shared<CancellationToken::Registration>(token_.onCancel([wake] {
    if (QCoreApplication::instance() != nullptr) {
      QMetaObject::invokeMethod(resumeContext(), [wake] { wake->resume(); }, Qt::QueuedConnection);
    }
  }));
}

QCoro::Task<bool> sleepFor(Scheduler& scheduler, Duration delay, CancellationToken token) {
  if (token.isCancelled()) co_return false;
  co_await CancellableDelay(scheduler, delay, token);
  co_return !token.isCancelled();
}

void finishCancelledSleeps() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(resumeContext(), QEvent::MetaCall);
}

}  // namespace koravo
