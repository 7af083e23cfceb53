/*
 * Screens text in linear passes before the parser sees it; refused text and syntax errors both
 * come back as a discarded value, so callers have one check to make.
 */
#include "KoravoCore/support/bounded_json.h"

namespace koravo {

bool exceedsJsonNesting(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
    case '"':
      inString = true;
      break;
    case '[':
    case '{':
      // With limit 2, the third open bracket returns true without reading the rest.
      if (++depth > limit) return true;
      break;
    case ']':
    case '}':
      // A stray closing bracket must not wrap the unsigned depth around.
      if (depth > 0) --depth;
      break;
    default:
      break;
    }
  }
  return false;
}

nlohmann::json parseBoundedJson(std::string_view text, std::size_t limit) {
  // JSON text never holds a raw NUL, not even inside a string.
  if (text.find('\0') != std::string_view::npos || exceedsJsonNesting(text, limit)) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace koravo
