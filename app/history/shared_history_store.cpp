#include "app/history/shared_history_store.h"

namespace koravo {

SharedHistoryStore::SharedHistoryStore(std::filesystem::path directory, const Clock& clock, QObject* parent)
    : QObject(parent), store_(std::move(directory), clock) {
  store_.setEntriesChangedHandler([this] { emit entriesChanged(); });
}

SharedHistoryStore& SharedHistoryStore::instance() {
  static SharedHistoryStore* shared = new SharedHistoryStore(HistoryStore::defaultDirectory());
  return *shared;
}

}  // namespace koravo
