/*
 * Builds the helper's registration text as a JSON document or a TOML table, with the JSON library
 * quoting the path and arguments in both.
 */
#include "KoravoCore/mcp/connection_snippet.h"

#include <nlohmann/json.hpp>

namespace koravo::mcp {

std::vector<std::string> helperArguments(bool previewBuild) {
  if (previewBuild) return {"--preview"};
  return {};
}

std::optional<std::string> connectionSnippet(const std::string& path, const std::vector<std::string>& arguments,
                                             ConfigurationFormat format) {
  try {
    if (format == ConfigurationFormat::claudeCode) {
      const nlohmann::json document = {
          {"mcpServers", {{"koravo-dictionary", {{"command", path}, {"args", arguments}}}}}};
      return document.dump(2);
    }
    // The JSON dump supplies the TOML quoting as well: a quote inside the path comes out as \" and
    // an empty argument list as [].
    return "[mcp_servers.koravo_dictionary]\n"
           "command = " + nlohmann::json(path).dump() + "\n"
           "args = " + nlohmann::json(arguments).dump() + "\n";
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace koravo::mcp
