#pragma once
// Text rules of the MCP tools: trimming and checking names, and the case- and width-blind key
// under which two dictionary terms count as the same word.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace koravo::mcp {

// The length limits of a dictionary term or alias: user-perceived characters, and UTF-8 bytes, so that a
// few characters heavy with combining marks cannot make one huge entry.
inline constexpr std::size_t kMaxWordCharacters = 200;
inline constexpr std::size_t kMaxWordBytes = 1'000;

// The text trimmed of white space and line breaks, when it then holds 1 to 200 user-perceived
// characters in at most 1,000 bytes of UTF-8 and no control or format character; nothing otherwise.
std::optional<std::string> checkedWord(std::string_view text);

// Case-folded, with full-width and half-width forms made equal; no locale.
std::string caseWidthFolded(std::string_view text);

}  // namespace koravo::mcp
