#pragma once
// The saved links as the MCP link tools last read them, in id order, with their revision and the
// folded name and alias keys kept, read again only when the store's content stamp moved. While the
// store's own list holds what was read, the snapshot points into it instead of keeping a copy.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "KoravoCore/links/link_rules.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/mcp/mcp_json.h"

namespace koravo {

class LinkSnapshot final : public LinkRules::Catalog {
public:
    // Re-reads the links when the store may have changed since the last read, and finds them again when
    // the store's list moved. Throws what encoding a link throws (text that is not UTF-8), leaving the
    // snapshot to be read again.
    void refresh(const LinkStore& store);
    // This connection inserted `link`, the newest id, and wrote nothing else since the last refresh.
    void addInserted(const LinkStore::Link& link, const LinkStore& store);
    void invalidate() { current_ = false; }

    // The links in ascending ids; valid until the next refresh or add.
    const LinkStore::Link& at(std::size_t i) const { return *byId_[i]; }
    const LinkStore::Link* find(std::int64_t id) const;
    // LinkMCPCommands::revision of the links.
    const std::string& revision() const { return revision_; }
    std::size_t size() const override { return byId_.size(); }
    // The link that comes first in the store's order among those whose folded name is `key`.
    const LinkStore::Link* firstWithNameKey(const std::string& key) const override;
    // Ids of the links whose folded name or one of whose folded aliases is `key`.
    const std::vector<std::int64_t>* holdersOf(const std::string& key) const override;
    bool isNameKeyOf(const std::string& key, std::int64_t id) const override;

private:
    using Keys = std::unordered_map<std::string, std::vector<std::int64_t>>;
    // Takes the link into the list and the revision when its JSON fits a page; false when it does not.
    bool take(const LinkStore::Link& link);
    // Points at the store's list again after it was read anew or extended: true when it holds the same
    // ids as before, which under an unmoved stamp are the same links.
    bool repoint(const LinkStore& store);
    // The keys are folded when an add or update first asks for them: a list needs none.
    void makeKeys() const;
    void index(const LinkStore::Link& link) const;

    bool current_ = false;
    LinkStore::ContentStamp stamp_;
    // Into the store's list while `borrowed_` (as it stood at `lentVersion_`), else into `read_`; and
    // into `added_` for links this connection added since.
    std::vector<const LinkStore::Link*> byId_;
    std::vector<std::int64_t> ids_;
    bool borrowed_ = false;
    std::uint64_t lentVersion_ = 0;
    std::vector<LinkStore::Link> read_;
    std::deque<LinkStore::Link> added_;
    // Rows left out because their JSON fits no page, in ascending ids.
    std::vector<std::int64_t> leftOut_;
    // "[" and the links' JSON joined by commas: the revision's digest without its closing bracket, so
    // an added link is digested alone.
    mcp::Sha256 digest_;
    std::string revision_;
    mutable bool keysMade_ = false;
    mutable Keys byNameKey_;
    mutable Keys byAnyKey_;
};

}  // namespace koravo
