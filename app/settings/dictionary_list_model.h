// The user dictionary as a Qt list model, one row per entry in stored order: follows the settings model's
// row notices, so a view redraws only the rows a change touched and a change costs the same at ten
// entries as at ten thousand. Main thread.
#pragma once

#include "KoravoCore/settings/dictionary_row_changes.h"
#include "KoravoCore/support/uuid.h"

#include <QAbstractListModel>

#include <cstddef>
#include <deque>
#include <optional>

namespace koravo {

class TandelSettings;

class DictionaryListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    // The aliases joined as the list shows them; empty when the entry has none.
    aliasesRole = Qt::UserRole + 1,
    // Whether the entry has aliases, without joining them.
    hasAliasesRole,
    // The entry's id as text.
    idRole,
  };

  explicit DictionaryListModel(TandelSettings& settings, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // The term (display, accessible text), the aliases line and, as the tip, both whole.
  QVariant data(const QModelIndex& index, int role) const override;

  // The id of the entry at `row`, when the row is one.
  std::optional<Uuid> idAt(int row) const;
  // The views are being told of a change: the list already holds all of it, the rows only the steps
  // told so far.
  bool isTelling() const { return applying_; }

 private:
  void follow(const DictionaryRowChanges& rows);
  void apply(const DictionaryRowChange& change);

  TandelSettings& settings_;
  // The rows the views were told of; equal to the list's size between changes.
  int rows_ = 0;
  // Changes told while a view still handles an earlier one (a view's reaction that edits the list).
  std::deque<DictionaryRowChange> pending_;
  bool applying_ = false;
};

}  // namespace koravo
