#include "app/history/shared_history_store.h"

#include <QMetaObject>

namespace koravo {

SharedHistoryStore::SharedHistoryStore(std::filesystem::path directory, const Clock& clock, QObject* parent)
    : QObject(parent), store_(std::move(directory), clock) {
  store_.setEntriesChangedHandler([this] { emit entriesChanged(); });
  // A dictation's audio and the list are written behind the main thread's back, never in its way.
  store_.writeInTheBackground(
      [this](std::function<void()> call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); });
}

SharedHistoryStore& SharedHistoryStore::instance() {
  static SharedHistoryStore* shared = new SharedHistoryStore(HistoryStore::defaultDirectory());
  return *shared;
}

}  // namespace koravo
