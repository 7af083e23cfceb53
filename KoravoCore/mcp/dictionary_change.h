#pragma once
// One write of the dictionary by an MCP tool, or one reply naming an entry, kept until it is known to be
// on disk: what it did, which later ones rest on it, and how to take it back.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/support/uuid.h"

namespace koravo {

class DictionaryChange {
public:
    // The write that turned `before` into `after`; only the entries it changed are kept.
    DictionaryChange(const std::vector<DictionaryEntry>& before, const std::vector<DictionaryEntry>& after);
    // A reply that wrote nothing.
    DictionaryChange() = default;

    // The reply names this entry: it tells of the entry as the dictionary holds it now.
    void names(const Uuid& id) { entries_.insert(id); }

    // Whether this one would be untrue without `earlier`: it wrote or named an entry `earlier` wrote, or
    // took a word (case and width folded) that `earlier` gave up.
    bool restsOn(const DictionaryChange& earlier) const;

    // `current` without this change, as others have left it since: an entry it added goes; a term or alias
    // list it edited goes back unless changed again since; an entry it removed comes back where it was,
    // unless present. An entry made since in exactly the spelling of a term that comes back goes too:
    // the word was free only because of this change.
    std::vector<DictionaryEntry> undoneFrom(std::vector<DictionaryEntry> current) const;

private:
    struct Edit {
        std::optional<DictionaryEntry> before;
        std::optional<DictionaryEntry> after;
        // Where a removed entry stood.
        std::size_t position = 0;
        // Other entries that held the old term in exactly that spelling; they keep it when it comes back.
        std::vector<Uuid> sharedTermWith;
    };

    std::vector<Edit> edits_;
    // Entries written or named.
    std::set<Uuid> entries_;
    std::set<Uuid> written_;
    // Words taken and given up, as the MCP tools compare them.
    std::set<std::string> taken_;
    std::set<std::string> freed_;
};

}  // namespace koravo
