// One dictionary term as the formatting rules see it: the spelling to produce and the other ways the
// user wrote it.
#pragma once

#include <string>
#include <vector>

namespace koravo {

struct VocabularyTerm {
  std::string surface;
  std::vector<std::string> aliases;

  friend bool operator==(const VocabularyTerm&, const VocabularyTerm&) = default;
};

}  // namespace koravo
