// The application's one history store, created on first use over the support folder's "history"
// folder, announcing every change of its entries on the main thread so views redraw.
#pragma once

// QObject comes first: moc cannot parse <compare> when it is read before Qt's headers.
#include <QObject>

#include "KoravoCore/history/history_store.h"

#include <filesystem>

namespace koravo {

class SharedHistoryStore : public QObject {
  Q_OBJECT

 public:
  explicit SharedHistoryStore(std::filesystem::path directory, const Clock& clock = systemClock(),
                              QObject* parent = nullptr);

  static SharedHistoryStore& instance();

  HistoryStore& store() { return store_; }
  const std::vector<HistoryEntry>& entries() const { return store_.entries(); }

 signals:
  void entriesChanged();

 private:
  HistoryStore store_;
};

}  // namespace koravo
