// Splits a typed list of spoken aliases at "、", "," and "，" (the dictionary and links tabs).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace koravo {

// The segments between separators, in order, as views into `text`. A separator is one whole character
// (grapheme cluster). After `maxSplits` splits the rest of the text is the last segment. Empty segments are
// left out when `omittingEmpty` is true; they do not count as splits then. Segments are not trimmed.
std::vector<std::string_view> splitAliases(std::string_view text, std::size_t maxSplits, bool omittingEmpty);

}  // namespace koravo
