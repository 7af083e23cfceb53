#pragma once
// The saved-link tools that MCP clients reach through the app: list, add and update, each run
// as one transaction of the link store. Knows no sockets.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KoravoCore/links/link_rules.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/mcp/link_snapshot.h"

namespace koravo {

class LinkMCPCommands {
public:
    explicit LinkMCPCommands(LinkStore& store);

    // Never throws: every failure becomes {"error": message}.
    nlohmann::json handle(const nlohmann::json& request);

    static std::string revision(const std::vector<LinkStore::Link>& links);
    static nlohmann::json linkObject(const LinkStore::Link& link);
    // mcp::compactJSON(linkObject(link)), written directly: the revision needs it for every link.
    static std::string encodedLink(const LinkStore::Link& link);

    static constexpr std::size_t kPageBudget = 1'044'479;
    static constexpr std::size_t kMaxLinks = LinkRules::kMaxLinks;

private:
    nlohmann::json execute(const std::string& tool, const nlohmann::json& arguments);
    nlohmann::json list(const nlohmann::json& arguments);
    nlohmann::json addOrUpdate(bool isUpdate, const nlohmann::json& arguments);

    LinkStore& store_;
    // The links as the last call read them; read again only when the store's content moved.
    LinkSnapshot snapshot_;
};

}  // namespace koravo
