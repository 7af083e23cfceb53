// Which rows of the dictionary a change touched, for views that follow the list row by row instead of
// reading it whole again: steps in order, each counted over the list as the steps before it left it.
#pragma once

#include <cstddef>
#include <vector>

namespace koravo {

struct DictionaryRowChange {
  enum class Kind {
    inserted,
    removed,
    changed,
    // Any row may differ: the whole list was replaced.
    reset,
  };

  Kind kind = Kind::reset;
  std::size_t first = 0;
  std::size_t count = 0;

  friend bool operator==(const DictionaryRowChange&, const DictionaryRowChange&) = default;
};

using DictionaryRowChanges = std::vector<DictionaryRowChange>;

}  // namespace koravo
