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

std::size_t DictionaryEdit::applyTo(std::vector<DictionaryEntry>& list) const {
  const std::size_t size = list.size();
  switch (kind) {
    case Kind::append:
      list.insert(list.end(), entries.begin(), entries.end());
      return size;
    case Kind::update: {
      // Searched from the end: a client most often updates what it has just added.
      const auto found = std::find_if(list.rbegin(), list.rend(),
                                      [&](const DictionaryEntry& entry) { return entry.id == entries.front().id; });
      if (found == list.rend()) return size;
      if (source == Source::client) found->term = entries.front().term;
      found->aliases = entries.front().aliases;
      return static_cast<std::size_t>(list.rend() - found) - 1;
    }
    case Kind::remove: {
      const std::unordered_set<Uuid> gone(removed.begin(), removed.end());
      const auto first = std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& entry) { return gone.count(entry.id) > 0; });
      const auto kept = static_cast<std::size_t>(first - list.begin());
      list.erase(std::remove_if(first, list.end(), [&](const DictionaryEntry& entry) { return gone.count(entry.id) > 0; }), list.end());
      return kept;
    }
  }
  return size;
}

}  // namespace koravo
