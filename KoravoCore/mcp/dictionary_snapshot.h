#pragma once
// The dictionary as the MCP tools last read it, with each entry's JSON and folded term kept, so the
// revision and the duplicate check of the next call cost only the entries that changed since.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/mcp/mcp_json.h"

namespace koravo {

class DictionarySnapshot {
public:
    // Brings the snapshot to `entries`, reusing what it knew of equal entries at the same positions.
    // Only the entries that changed are copied.
    void update(const std::vector<DictionaryEntry>& entries);

    // DictionaryCommands::dictionaryRevision of the entries.
    const std::string& revision() const { return revision_; }
    // Position of the first entry whose term folds (mcp::caseWidthFolded) to `key`.
    std::optional<std::size_t> firstWithFoldedTerm(const std::string& key) const;
    // Whether an entry other than the one at `position` has a term that folds to `key`.
    bool hasFoldedTermBesides(const std::string& key, std::size_t position) const;

private:
    // How many leading entries of `entries` the snapshot holds as they are.
    std::size_t keptOf(const std::vector<DictionaryEntry>& entries) const;
    // Makes the entries' JSON, folded terms and digest from position `kept` on.
    void refresh(std::size_t kept, bool appended);

    bool current_ = false;
    std::vector<DictionaryEntry> entries_;
    // Compact JSON of each entry; none when the entry holds text that is not UTF-8.
    std::vector<std::optional<std::string>> encoded_;
    std::vector<std::string> folded_;
    std::unordered_map<std::string, std::size_t> firstByFolded_;
    // The digest of "[" and the first `digested_` entries' JSON joined by commas.
    mcp::Sha256 digest_;
    std::size_t digested_ = 0;
    std::string revision_;
};

}  // namespace koravo
