// One user-dictionary term as the formatting rules see it: the spelling to produce and the other ways
// the user wrote it.
#pragma once

#include <string>
#include <vector>

namespace koravo {

struct VocabularyTerm {
  std::string surface;
  std::vector<std::string> aliases;

  bool operator==(const VocabularyTerm&) const = default;
};

}  // namespace koravo
