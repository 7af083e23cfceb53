// Lower case for the ASCII letters only, for names that are defined in ASCII (schemes, hosts, keys): every
// other byte, UTF-8 included, is kept, and the process locale plays no part.
#pragma once

#include <string>
#include <string_view>

namespace koravo::text {

inline std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace koravo::text
