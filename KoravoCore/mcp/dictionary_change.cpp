/*
 * Records the difference between two dictionary lists so that it can be undone later on a list
 * that has moved on. The constructor matches entries by id and fills the edits, the ids written
 * and the term keys taken or freed. restsOn compares those sets with an earlier change's, and
 * undoneFrom reverses the edits on a given list, sparing fields that have changed since.
 */
#include "KoravoCore/mcp/dictionary_change.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "KoravoCore/settings/dictionary_rules.h"

namespace koravo {

namespace {

template <typename Entries>
auto withID(Entries& entries, const Uuid& id) {
    return std::find_if(entries.begin(), entries.end(), [&](const DictionaryEntry& entry) { return entry.id == id; });
}

bool meets(const std::set<Uuid>& a, const std::set<Uuid>& b) {
    return std::any_of(a.begin(), a.end(), [&](const Uuid& id) { return b.count(id) > 0; });
}

bool meets(const std::set<std::string>& a, const std::set<std::string>& b) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& key) { return b.count(key) > 0; });
}

}  // namespace

DictionaryChange::DictionaryChange(const std::vector<DictionaryEntry>& before, const std::vector<DictionaryEntry>& after) {
    // Collects the other entries that already had exactly this term beforehand, so undoneFrom does
    // not mistake them for newcomers and erase them.
    const auto sharingTerm = [&](const DictionaryEntry& entry) {
        std::vector<Uuid> ids;
        for (const auto& other : before) {
            if (other.id != entry.id && other.term == entry.term) {
                ids.push_back(other.id);
            }
        }
        return ids;
    };
    const auto edited = [&](const DictionaryEntry& was, const DictionaryEntry& is) {
        const bool renamed = was.term != is.term;
        edits_.push_back({was, is, 0, renamed ? sharingTerm(was) : std::vector<Uuid>{}});
        written_.insert(is.id);
        if (renamed) {
            auto key = DictionaryRules::termKey(is.term);
            auto oldKey = DictionaryRules::termKey(was.term);
            // A rename that keeps the same term key neither takes nor frees one, so restsOn sees
            // no clash over it.
            if (key != oldKey) {
                taken_.insert(std::move(key));
                freed_.insert(std::move(oldKey));
            }
        }
    };
    // A tool edits one entry in place or adds one at the end: the lists run side by side up to there.
    std::size_t common = 0;
    for (; common < before.size() && common < after.size() && before[common].id == after[common].id; ++common) {
        if (before[common] != after[common]) {
            edited(before[common], after[common]);
        }
    }
    // Past the common prefix, entries are matched by id, so an entry that only moved records no
    // edit. From [A, B, C] to [A, C] the prefix is 1, C is found unchanged, and B is recorded as
    // removed from position 1.
    std::unordered_map<Uuid, const DictionaryEntry*> old;
    for (std::size_t i = common; i < before.size(); ++i) {
        old.emplace(before[i].id, &before[i]);
    }
    std::unordered_set<Uuid> kept;
    for (std::size_t i = common; i < after.size(); ++i) {
        const auto& entry = after[i];
        kept.insert(entry.id);
        if (const auto found = old.find(entry.id); found == old.end()) {
            edits_.push_back({std::nullopt, entry, 0, {}});
            written_.insert(entry.id);
            taken_.insert(DictionaryRules::termKey(entry.term));
        } else if (*found->second != entry) {
            edited(*found->second, entry);
        }
    }
    // Removals are recorded in ascending old position, which lets undo insert them in turn: B from
    // 1 and C from 2 go back into [A, D] as [A, B, D], then [A, B, C, D].
    for (std::size_t position = common; position < before.size(); ++position) {
        const auto& entry = before[position];
        if (kept.count(entry.id) == 0) {
            edits_.push_back({entry, std::nullopt, position, sharingTerm(entry)});
            written_.insert(entry.id);
            freed_.insert(DictionaryRules::termKey(entry.term));
        }
    }
    entries_ = written_;
}

// True when this change touches an entry the earlier one wrote, or takes a term key the earlier
// one freed, such as adding a term whose previous entry was deleted.
bool DictionaryChange::restsOn(const DictionaryChange& earlier) const {
    return meets(entries_, earlier.written_) || meets(taken_, earlier.freed_);
}

std::vector<DictionaryEntry> DictionaryChange::undoneFrom(std::vector<DictionaryEntry> current) const {
    // The terms that come back, with the entry they come back to and who else held them before.
    std::vector<std::pair<const Edit*, std::string>> returned;
    for (const auto& edit : edits_) {
        if (!edit.before) {
            const auto added = withID(current, edit.after->id);
            if (added != current.end()) {
                current.erase(added);
            }
        } else if (!edit.after) {
            // An entry whose id is already back is left alone, which avoids a duplicate id. The
            // position is clamped for a list that has shrunk: 5 in a list of 3 appends.
            if (withID(current, edit.before->id) == current.end()) {
                const auto at = std::min(edit.position, current.size());
                current.insert(current.begin() + static_cast<std::ptrdiff_t>(at), *edit.before);
                returned.emplace_back(&edit, edit.before->term);
            }
        } else if (const auto now = withID(current, edit.after->id); now != current.end()) {
            // Aliases and term are restored separately, each only while it still holds the value
            // this change gave it, so a later edit to either survives.
            if (now->aliases == edit.after->aliases) {
                now->aliases = edit.before->aliases;
            }
            if (now->term == edit.after->term && now->term != edit.before->term) {
                now->term = edit.before->term;
                returned.emplace_back(&edit, edit.before->term);
            }
        }
    }
    // Runs after all edits are reversed: a term that came back belongs to its old entry again, so
    // other entries now holding it are erased, except those that shared it before the change.
    for (const auto& [edit, term] : returned) {
        const Uuid& owner = edit->before->id;
        std::erase_if(current, [&](const DictionaryEntry& entry) {
            return entry.term == term && entry.id != owner &&
                   std::find(edit->sharedTermWith.begin(), edit->sharedTermWith.end(), entry.id) ==
                       edit->sharedTermWith.end();
        });
    }
    return current;
}

}  // namespace koravo
