/*
 * Keeps the saved links at hand for lookup by id, folded name and folded alias, together with a
 * digest of their JSON. refresh either keeps what it has or rebuilds it link by link through take,
 * and addInserted extends it by one link. byId_ and ids_ run in parallel in ascending id order, on
 * which the binary search in find and the growing digest both depend. The name keys are built at
 * the first lookup that needs them.
 */
#include "KoravoCore/mcp/link_snapshot.h"

#include <algorithm>

#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/mcp/link_mcp_commands.h"

namespace koravo {

namespace {

// Comparing with the last id is enough because links are indexed one after another: link 7, whose
// name and alias fold to the same key, is entered once.
void addOnce(std::vector<std::int64_t>& ids, std::int64_t id) {
    if (ids.empty() || ids.back() != id) {
        ids.push_back(id);
    }
}

std::vector<const LinkStore::Link*> inIdOrder(const std::vector<LinkStore::Link>& links) {
    std::vector<const LinkStore::Link*> order;
    order.reserve(links.size());
    for (const auto& link : links) {
        order.push_back(&link);
    }
    std::sort(order.begin(), order.end(), [](const LinkStore::Link* a, const LinkStore::Link* b) { return a->id < b->id; });
    return order;
}

}  // namespace

void LinkSnapshot::refresh(const LinkStore& store) {
    // Read before the rows, so a write that lands in between leaves an older stamp here and causes
    // another read next time.
    const LinkStore::ContentStamp stamp = store.contentStamp();
    // repoint stands last because it changes byId_; it is tried only when the content is unchanged
    // but the borrowed list has a new version.
    if (current_ && stamp == stamp_ &&
        (!borrowed_ || store.linksVersion() == lentVersion_ || (store.linksAreCurrent() && repoint(store)))) {
        return;
    }
    // Stays false until the rebuild is complete, so an exception on the way cannot leave a
    // half-filled snapshot in use.
    current_ = false;
    keysMade_ = false;
    byNameKey_.clear();
    byAnyKey_.clear();
    added_.clear();
    leftOut_.clear();
    // The store's own list, when nothing was written since it read it, spares reading every row again
    // and keeping a second copy of them.
    borrowed_ = store.linksAreCurrent();
    lentVersion_ = store.linksVersion();
    read_ = borrowed_ ? std::vector<LinkStore::Link>() : store.query(LinkStore::kSelectAll);
    const std::vector<const LinkStore::Link*> order = inIdOrder(borrowed_ ? store.links() : read_);
    byId_.clear();
    ids_.clear();
    byId_.reserve(order.size());
    ids_.reserve(order.size());
    digest_ = mcp::Sha256();
    digest_.update("[");
    for (const LinkStore::Link* link : order) {
        // A row written before the limits held may not fit any page: it is left out like an unreadable
        // one, so the others can still be listed.
        if (!take(*link)) {
            leftOut_.push_back(link->id);
            LinkStore::logSkippedRow(link->id);
        }
    }
    revision_ = digest_.hexWith("]");
    stamp_ = stamp;
    current_ = true;
}

// A link that is too large is refused before anything changes. The comma depends on byId_ being
// non-empty, so it must be added before the link is: A and B are digested as "[A" and then ",B".
// The address is kept, so the link must outlive its entry.
bool LinkSnapshot::take(const LinkStore::Link& link) {
    const std::string encoded = LinkMCPCommands::encodedLink(link);
    if (encoded.size() > LinkMCPCommands::kPageBudget) {
        return false;
    }
    if (!byId_.empty()) {
        digest_.update(",");
    }
    digest_.update(encoded);
    if (keysMade_) {
        index(link);
    }
    byId_.push_back(&link);
    ids_.push_back(link.id);
    return true;
}

bool LinkSnapshot::repoint(const LinkStore& store) {
    std::vector<const LinkStore::Link*> order = inIdOrder(store.links());
    // The rows left out before are left out again.
    auto leftOut = leftOut_.begin();
    // Both lists ascend, so one pass is enough: with 4 left out before, a store list of 2, 4, 9
    // becomes 2, 9 and is compared with ids_.
    std::erase_if(order, [&](const LinkStore::Link* link) {
        while (leftOut != leftOut_.end() && *leftOut < link->id) {
            ++leftOut;
        }
        return leftOut != leftOut_.end() && *leftOut == link->id;
    });
    if (!std::equal(order.begin(), order.end(), ids_.begin(), ids_.end(),
                    [](const LinkStore::Link* link, std::int64_t id) { return link->id == id; })) {
        return false;
    }
    byId_ = std::move(order);
    // Cleared only now, since the old byId_ could still point into it.
    added_.clear();
    lentVersion_ = store.linksVersion();
    return true;
}

void LinkSnapshot::addInserted(const LinkStore::Link& link, const LinkStore& store) {
    // A link can be appended only behind the highest id: after 3 and 8, id 9 is appended, while 5
    // forces a full read.
    if (!current_ || (!ids_.empty() && ids_.back() >= link.id)) {
        current_ = false;
        refresh(store);
        return;
    }
    current_ = false;
    // A deque keeps its elements in place when one is appended, so earlier pointers in byId_ stay
    // valid.
    added_.push_back(link);
    if (!take(added_.back())) {
        added_.pop_back();
        // current_ is still false here, so this reads everything again and records the link in
        // leftOut_.
        refresh(store);
        return;
    }
    revision_ = digest_.hexWith("]");
    stamp_ = store.contentStamp();
    current_ = true;
}

void LinkSnapshot::makeKeys() const {
    if (keysMade_) {
        return;
    }
    for (const LinkStore::Link* link : byId_) {
        index(*link);
    }
    keysMade_ = true;
}

// The name goes into both maps and aliases only into byAnyKey_, so holdersOf sees both while the
// name lookups ignore aliases.
void LinkSnapshot::index(const LinkStore::Link& link) const {
    const std::string nameKey = LaunchMatching::normalize(link.name);
    addOnce(byNameKey_[nameKey], link.id);
    addOnce(byAnyKey_[nameKey], link.id);
    for (const auto& alias : link.aliases) {
        addOnce(byAnyKey_[LaunchMatching::normalize(alias)], link.id);
    }
}

// The position in ids_ is also the position in byId_. With ids 2, 5, 9, looking for 6 stops at 9
// and gives null.
const LinkStore::Link* LinkSnapshot::find(std::int64_t id) const {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    return at != ids_.end() && *at == id ? byId_[static_cast<std::size_t>(at - ids_.begin())] : nullptr;
}

const LinkStore::Link* LinkSnapshot::firstWithNameKey(const std::string& key) const {
    makeKeys();
    const auto found = byNameKey_.find(key);
    if (found == byNameKey_.end()) {
        return nullptr;
    }
    // The store lists the most used first, then the newest.
    const LinkStore::Link* first = nullptr;
    for (std::int64_t id : found->second) {
        const LinkStore::Link* link = find(id);
        // With use counts of 3 for ids 4 and 9, link 9 wins; a link 2 used 5 times would beat
        // both.
        if (link && (!first || link->useCount > first->useCount || (link->useCount == first->useCount && link->id > first->id))) {
            first = link;
        }
    }
    return first;
}

bool LinkSnapshot::isNameKeyOf(const std::string& key, std::int64_t id) const {
    makeKeys();
    const auto found = byNameKey_.find(key);
    return found != byNameKey_.end() && std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

const std::vector<std::int64_t>* LinkSnapshot::holdersOf(const std::string& key) const {
    makeKeys();
    const auto found = byAnyKey_.find(key);
    return found == byAnyKey_.end() ? nullptr : &found->second;
}

}  // namespace koravo
