// A fixed ICU regular expression of voice launch, compiled once; helpers for the search-and-replace and
// capture reads the launch rules need. A fixed pattern that does not compile is a programming error.
#pragma once

#include <unicode/regex.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class LinkPattern {
 public:
  explicit LinkPattern(std::string_view pattern, bool caseInsensitive = false);

  // Every match replaced by `replacement` (ICU replacement syntax).
  std::string replaceAll(std::string_view text, std::string_view replacement = {}) const;
  // True when the pattern is found anywhere in the text.
  bool find(std::string_view text) const;
  // Capture group `group` of the first match, or nothing when the pattern is not found.
  std::optional<std::string> capture(std::string_view text, int group = 1) const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace koravo
