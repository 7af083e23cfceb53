#pragma once
// The six tools koravo-mcp publishes: names, descriptions, input schemas and hints.

#include <nlohmann/json.hpp>

namespace koravo::mcp {

nlohmann::json inputSchema(nlohmann::json properties, nlohmann::json required);

// Built once at start; "tools/list" returns it unchanged.
const nlohmann::json& toolCatalog();

}  // namespace koravo::mcp
