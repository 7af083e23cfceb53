#pragma once
// Which socket koravo-mcp talks to, from its command line ("--socket PATH", "--preview").

#include <string>
#include <string_view>
#include <vector>

namespace koravo::mcp {

bool containsArgument(std::string_view text, const std::vector<std::string>& arguments);

// `arguments` has the program path first. The first "--socket" decides, unless it is last; otherwise
// the socket of this build's variant, or the preview one when "--preview" is given.
std::string mcpSocketPath(const std::vector<std::string>& arguments);

}  // namespace koravo::mcp
