/*
 * Builds one change of the dictionary (entries added at the end, one entry updated, or entries
 * removed by id) and plays it on a list the caller owns. The factories fill only the fields their
 * kind uses, and applyTo picks the matching branch. Updates and removals find their entries by id,
 * and an id the list lacks changes nothing, so an edit can run over a list other than the one it
 * was made on.
 */
#include "KoravoCore/settings/dictionary_edit.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace koravo {

DictionaryEdit DictionaryEdit::append(std::vector<DictionaryEntry> entries, Source source) {
  return {Kind::append, source, std::move(entries), {}};
}

DictionaryEdit DictionaryEdit::update(DictionaryEntry entry, Source source) {
  return {Kind::update, source, {std::move(entry)}, {}};
}

DictionaryEdit DictionaryEdit::remove(std::vector<Uuid> ids) { return {Kind::remove, Source::window, {}, std::move(ids)}; }

std::size_t DictionaryEdit::applyTo(std::vector<DictionaryEntry>& list, DictionaryRowChanges* rows) const {
  using Row = DictionaryRowChange;
  const std::size_t size = list.size();
  switch (kind) {
    case Kind::append:
      list.insert(list.end(), entries.begin(), entries.end());
      if (rows && !entries.empty()) rows->push_back({Row::Kind::inserted, size, entries.size()});
      return size;
    case Kind::update: {
      // Searched from the end: a client most often updates what it has just added.
      const auto found = std::find_if(list.rbegin(), list.rend(),
                                      [&](const DictionaryEntry& entry) { return entry.id == entries.front().id; });
      if (found == list.rend()) return size;
      if (source == Source::client) found->term = entries.front().term;
      found->aliases = entries.front().aliases;
      // Turns the reverse iterator into a forward index: in a list of five, a match on the last
      // entry gives 5 - 1 = 4.
      const auto position = static_cast<std::size_t>(list.rend() - found) - 1;
      if (rows) rows->push_back({Row::Kind::changed, position, 1});
      return position;
    }
    case Kind::remove: {
      const std::unordered_set<Uuid> gone(removed.begin(), removed.end());
      const auto first = std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& entry) { return gone.count(entry.id) > 0; });
      const auto kept = static_cast<std::size_t>(first - list.begin());
      // Compacted by hand rather than by remove_if, to see each run of removed rows where it lies once the
      // runs before it are gone.
      std::size_t write = kept;
      // `rows` may already hold earlier changes; a run must not be joined to one of those.
      const std::size_t ownFirst = rows ? rows->size() : 0;
      for (std::size_t read = kept; read < size; ++read) {
        if (gone.count(list[read].id) > 0) {
          if (!rows) continue;
          // `write` moves only past a kept entry, so an equal position means the same run.
          // Removing B, D and E from A B C D E reports one row at 1, then two rows at 2.
          if (rows->size() > ownFirst && rows->back().first == write) {
            ++rows->back().count;
          } else {
            rows->push_back({Row::Kind::removed, write, 1});
          }
          continue;
        }
        if (write != read) list[write] = std::move(list[read]);
        ++write;
      }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(write), list.end());
      return kept;
    }
  }
  return size;
}

}  // namespace koravo
