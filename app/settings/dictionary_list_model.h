// The user dictionary as a Qt list model, one row per entry in stored order. It keeps its own rows and
// follows the settings model's row notices a step at a time, changing its rows only between a step's
// begin and end: whoever reads a row while told of a change (the selection, a proxy, the accessibility
// bus) reads the list as it was before the step and as it is after it. A view redraws only the rows a
// change touched, so a change costs the same at ten entries as at ten thousand. Main thread.
#pragma once

// Qt comes first: moc cannot parse <concepts> (from the JSON library's header) when it is read before Qt's.
#include <QAbstractListModel>

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/settings/dictionary_row_changes.h"
#include "KoravoCore/support/uuid.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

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
  // The row of the entry with `id`, looked for through every row.
  std::optional<int> rowOf(const Uuid& id) const;

 private:
  void follow(const DictionaryRowChanges& rows);
  void apply(const DictionaryRowChange& change);
  void reset();
  // Where the row `row` of the list as the step being told leaves it stands in the settings' list, which
  // already holds the steps still waiting; none when one of them takes the row out.
  std::optional<std::size_t> nowAt(std::size_t row) const;
  // The content of that row, taken from the settings' list.
  std::unique_ptr<DictionaryEntry> entryFor(std::size_t row) const;

  TandelSettings& settings_;
  // The list as the views were told of it. Each entry apart, so that rows coming and going move pointers.
  std::vector<std::unique_ptr<DictionaryEntry>> rows_;
  // Steps the settings' list has made and the views have not been told of yet: the rest of one notice,
  // and those of changes made while a view reacts to an earlier step.
  std::deque<DictionaryRowChange> pending_;
  bool applying_ = false;
};

}  // namespace koravo
