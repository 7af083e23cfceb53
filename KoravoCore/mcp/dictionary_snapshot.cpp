#include "KoravoCore/mcp/dictionary_snapshot.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/mcp/mcp_text.h"

namespace koravo {

void DictionarySnapshot::update(const std::vector<DictionaryEntry>& entries) {
    const std::size_t kept = keptOf(entries);
    if (current_ && kept == entries.size() && kept == entries_.size()) {
        return;
    }
    // Only what changed is copied: an add at 10,000 entries copies one.
    const bool appended = current_ && kept == entries_.size();
    entries_.resize(kept);
    entries_.insert(entries_.end(), entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    refresh(kept, appended);
}

std::size_t DictionarySnapshot::keptOf(const std::vector<DictionaryEntry>& entries) const {
    std::size_t kept = 0;
    while (kept < entries.size() && kept < entries_.size() && entries[kept] == entries_[kept]) {
        ++kept;
    }
    return kept;
}

void DictionarySnapshot::refresh(std::size_t kept, bool appended) {
    encoded_.resize(kept);
    folded_.resize(kept);
    for (std::size_t i = kept; i < entries_.size(); ++i) {
        try {
            encoded_.push_back(mcp::compactJSON(DictionaryCommands::entryObject(entries_[i])));
        } catch (const nlohmann::json::exception&) {
            encoded_.emplace_back();
        }
        folded_.push_back(mcp::caseWidthFolded(entries_[i].term));
    }
    if (!appended) {
        firstByFolded_.clear();
    }
    for (std::size_t i = appended ? kept : 0; i < folded_.size(); ++i) {
        firstByFolded_.emplace(folded_[i], i);
    }

    // The array's compact JSON is its entries' compact JSON between brackets, joined by commas; one
    // entry that cannot be written makes the whole text empty, as a dump of the array would. The digest
    // of the entries it took goes on from where it was while they stay as they were.
    if (!current_ || digested_ > kept) {
        digest_ = mcp::Sha256();
        digest_.update("[");
        digested_ = 0;
    }
    for (; digested_ < encoded_.size() && encoded_[digested_]; ++digested_) {
        if (digested_ > 0) {
            digest_.update(",");
        }
        digest_.update(*encoded_[digested_]);
    }
    revision_ = digested_ == encoded_.size() ? digest_.hexWith("]") : mcp::sha256Hex(std::string());
    current_ = true;
}

std::optional<std::size_t> DictionarySnapshot::firstWithFoldedTerm(const std::string& key) const {
    const auto found = firstByFolded_.find(key);
    return found == firstByFolded_.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

bool DictionarySnapshot::hasFoldedTermBesides(const std::string& key, std::size_t position) const {
    const auto first = firstWithFoldedTerm(key);
    if (!first) {
        return false;
    }
    if (*first != position) {
        return true;
    }
    return std::find(folded_.begin() + static_cast<std::ptrdiff_t>(position) + 1, folded_.end(), key) != folded_.end();
}

}  // namespace koravo
