// Levenshtein distance between two sequences of comparable elements (characters, code points, graphemes):
// the fewest insertions, deletions and substitutions that turn one into the other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace koravo::text {

template <typename Sequence>
std::size_t editDistance(const Sequence& s, const Sequence& t) {
  std::vector<std::size_t> row(t.size() + 1);
  for (std::size_t j = 0; j <= t.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= s.size(); ++i) {
    std::size_t upperLeft = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= t.size(); ++j) {
      const std::size_t upper = row[j];
      row[j] = std::min({row[j - 1] + 1, upper + 1, upperLeft + (s[i - 1] == t[j - 1] ? 0 : 1)});
      upperLeft = upper;
    }
  }
  return row[t.size()];
}

}  // namespace koravo::text
