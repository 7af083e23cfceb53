// The configuration text that registers the koravo-mcp helper with a coding assistant, as the MCP
// settings panel copies it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace koravo::mcp {

enum class ConfigurationFormat { claudeCode, codex };

// ["--preview"] for a build that serves the preview socket, else nothing.
std::vector<std::string> helperArguments(bool previewBuild);

// Claude Code: {"mcpServers": {"koravo-dictionary": {"args": [...], "command": path}}} pretty-printed,
// keys sorted, slashes not escaped, no trailing newline. Codex: the "[mcp_servers.koravo_dictionary]"
// table in three lines. None when a text cannot be written as JSON (not UTF-8).
std::optional<std::string> connectionSnippet(const std::string& path, const std::vector<std::string>& arguments,
                                             ConfigurationFormat format);

}  // namespace koravo::mcp
