// One change of the user dictionary as its maker meant it, so it can be made again over another list.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/settings/dictionary_row_changes.h"
#include "KoravoCore/support/uuid.h"

#include <cstddef>
#include <vector>

namespace koravo {

struct DictionaryEdit {
  enum class Kind { append, update, remove };
  enum class Source {
    // The user in a window: a change that still holds without a failed one stays, to be saved by the next write.
    window,
    // An MCP client: a change kept only as it was checked, answered by the write that carries it.
    client,
  };

  Kind kind = Kind::append;
  Source source = Source::window;
  // append: the new entries; update: the entry with its new term and aliases (a window changes only the
  // aliases).
  std::vector<DictionaryEntry> entries;
  // remove: the entries that go.
  std::vector<Uuid> removed;

  static DictionaryEdit append(std::vector<DictionaryEntry> entries, Source source);
  static DictionaryEdit update(DictionaryEntry entry, Source source);
  static DictionaryEdit remove(std::vector<Uuid> ids);

  // Makes the edit on `list` as its maker checked it; returns how many leading entries it left as they were.
  // `rows`, when given, is told which rows it inserted, removed or changed.
  std::size_t applyTo(std::vector<DictionaryEntry>& list, DictionaryRowChanges* rows = nullptr) const;
};

}  // namespace koravo
