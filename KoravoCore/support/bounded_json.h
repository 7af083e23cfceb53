// JSON parsing for text that comes from outside (files, sockets, standard input, the network).
// Copying, dumping and decoding a JSON value recurse once per nesting level, so a document nested
// thousands deep would overflow the stack long after parsing succeeded; it is refused up front.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace koravo {

// Far deeper than anything the program writes or any MCP client sends.
inline constexpr std::size_t kMaxJsonNesting = 128;

// True when arrays and objects in `text` nest deeper than `limit` (brackets inside strings
// do not count). Linear, no recursion; the text need not be valid JSON.
bool exceedsJsonNesting(std::string_view text, std::size_t limit = kMaxJsonNesting);

// Parses without exceptions; a syntax error, a NUL byte anywhere (the parser would take it for the end
// of the text and ignore what follows) or a document nested deeper than `limit` gives a discarded value
// (is_discarded()).
nlohmann::json parseBoundedJson(std::string_view text, std::size_t limit = kMaxJsonNesting);

}  // namespace koravo
