#pragma once
// The saved links as the MCP link tools last read them, sorted by id, with each link's JSON and
// folded name and alias keys kept, read again only when the store's content stamp moved.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "KoravoCore/links/link_rules.h"
#include "KoravoCore/links/link_store.h"

namespace koravo {

class LinkSnapshot final : public LinkRules::Catalog {
public:
    // Re-reads the links when the store may have changed since the last read. Throws what encoding
    // a link throws (text that is not UTF-8), leaving the snapshot to be read again.
    void refresh(const LinkStore& store);
    // This connection inserted `link`, the newest id, and wrote nothing else since the last refresh.
    void addInserted(const LinkStore::Link& link, const LinkStore& store);
    void invalidate() { current_ = false; }

    // Ascending ids.
    const std::vector<LinkStore::Link>& byId() const { return links_; }
    const LinkStore::Link* find(std::int64_t id) const;
    // LinkMCPCommands::revision of the links.
    const std::string& revision() const { return revision_; }
    std::size_t size() const override { return links_.size(); }
    // The link that comes first in the store's order among those whose folded name is `key`.
    const LinkStore::Link* firstWithNameKey(const std::string& key) const override;
    // Ids of the links whose folded name or one of whose folded aliases is `key`.
    const std::vector<std::int64_t>* holdersOf(const std::string& key) const override;
    bool isNameKeyOf(const std::string& key, std::int64_t id) const override;

private:
    void index(const LinkStore::Link& link);
    void digest();

    bool current_ = false;
    LinkStore::ContentStamp stamp_;
    std::vector<LinkStore::Link> links_;
    std::vector<std::string> encoded_;
    std::unordered_map<std::string, std::vector<std::int64_t>> byNameKey_;
    std::unordered_map<std::string, std::vector<std::int64_t>> byAnyKey_;
    std::string revision_;
};

}  // namespace koravo
