// The platform's English spell check: whether a text is spelled as English. The formatting rules ask it
// so that an ordinary word is never mistaken for a dictionary term that merely sounds like it.
#pragma once

#include <string_view>

namespace koravo::text {

class EnglishWordChecker {
 public:
  virtual ~EnglishWordChecker() = default;

  // True when the checker finds no misspelled word in `text`. May be called from any thread.
  virtual bool hasNoMisspelling(std::string_view text) const = 0;
};

}  // namespace koravo::text
