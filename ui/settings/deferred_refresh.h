// Coalesces a page's refresh requests into one run on the next turn of the event loop: the settings
// announce a change before they make it, so a page redrawn at once would still show the old values.
#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace koravo {

class DeferredRefresh {
 public:
  // `owner` is the page: a request still pending when it goes is dropped with it.
  DeferredRefresh(QObject* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh)) {}
  DeferredRefresh(const DeferredRefresh&) = delete;
  DeferredRefresh& operator=(const DeferredRefresh&) = delete;

  void request() {
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
          queued_ = false;
          refresh_();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject* owner_;
  std::function<void()> refresh_;
  bool queued_ = false;
};

}  // namespace koravo
