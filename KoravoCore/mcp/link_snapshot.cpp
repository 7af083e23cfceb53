#include "KoravoCore/mcp/link_snapshot.h"

#include <algorithm>

#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/mcp/link_mcp_commands.h"
#include "KoravoCore/mcp/mcp_json.h"

namespace koravo {

namespace {

void addOnce(std::vector<std::int64_t>& ids, std::int64_t id) {
    if (ids.empty() || ids.back() != id) {
        ids.push_back(id);
    }
}

}  // namespace

void LinkSnapshot::refresh(const LinkStore& store) {
    const LinkStore::ContentStamp stamp = store.contentStamp();
    if (current_ && stamp == stamp_) {
        return;
    }
    current_ = false;
    // The store's own list, when nothing was written since it read it, spares reading every row again.
    links_ = store.linksAreCurrent() ? store.links() : store.query(LinkStore::kSelectAll);
    std::sort(links_.begin(), links_.end(), [](const LinkStore::Link& a, const LinkStore::Link& b) { return a.id < b.id; });
    encoded_.clear();
    byNameKey_.clear();
    byAnyKey_.clear();
    // A row written before the limits held may not fit any page: it is left out like an unreadable
    // one, so the others can still be listed.
    std::vector<LinkStore::Link> kept;
    kept.reserve(links_.size());
    for (auto& link : links_) {
        std::string encoded = LinkMCPCommands::encodedLink(link);
        if (encoded.size() > LinkMCPCommands::kPageBudget) {
            LinkStore::logSkippedRow(link.id);
            continue;
        }
        encoded_.push_back(std::move(encoded));
        index(link);
        kept.push_back(std::move(link));
    }
    links_ = std::move(kept);
    digest();
    stamp_ = stamp;
    current_ = true;
}

void LinkSnapshot::addInserted(const LinkStore::Link& link, const LinkStore& store) {
    if (!current_ || (!links_.empty() && links_.back().id >= link.id)) {
        current_ = false;
        refresh(store);
        return;
    }
    std::string encoded = LinkMCPCommands::encodedLink(link);
    if (encoded.size() > LinkMCPCommands::kPageBudget) {
        current_ = false;
        refresh(store);
        return;
    }
    current_ = false;
    encoded_.push_back(std::move(encoded));
    links_.push_back(link);
    index(link);
    digest();
    stamp_ = store.contentStamp();
    current_ = true;
}

void LinkSnapshot::index(const LinkStore::Link& link) {
    const std::string nameKey = LaunchMatching::normalize(link.name);
    addOnce(byNameKey_[nameKey], link.id);
    addOnce(byAnyKey_[nameKey], link.id);
    for (const auto& alias : link.aliases) {
        addOnce(byAnyKey_[LaunchMatching::normalize(alias)], link.id);
    }
}

// The array's compact JSON is its links' compact JSON between brackets, joined by commas.
void LinkSnapshot::digest() {
    std::string array = "[";
    for (std::size_t i = 0; i < encoded_.size(); ++i) {
        if (i > 0) {
            array += ',';
        }
        array += encoded_[i];
    }
    array += ']';
    revision_ = mcp::sha256Hex(array);
}

const LinkStore::Link* LinkSnapshot::find(std::int64_t id) const {
    const auto at = std::lower_bound(links_.begin(), links_.end(), id,
                                     [](const LinkStore::Link& link, std::int64_t wanted) { return link.id < wanted; });
    return at != links_.end() && at->id == id ? &*at : nullptr;
}

const LinkStore::Link* LinkSnapshot::firstWithNameKey(const std::string& key) const {
    const auto found = byNameKey_.find(key);
    if (found == byNameKey_.end()) {
        return nullptr;
    }
    // The store lists the most used first, then the newest.
    const LinkStore::Link* first = nullptr;
    for (std::int64_t id : found->second) {
        const LinkStore::Link* link = find(id);
        if (link && (!first || link->useCount > first->useCount || (link->useCount == first->useCount && link->id > first->id))) {
            first = link;
        }
    }
    return first;
}

bool LinkSnapshot::isNameKeyOf(const std::string& key, std::int64_t id) const {
    const auto found = byNameKey_.find(key);
    return found != byNameKey_.end() && std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

const std::vector<std::int64_t>* LinkSnapshot::holdersOf(const std::string& key) const {
    const auto found = byAnyKey_.find(key);
    return found == byAnyKey_.end() ? nullptr : &found->second;
}

}  // namespace koravo
