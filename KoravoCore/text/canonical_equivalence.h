// Whether two texts are the same text under Unicode canonical equivalence (a precomposed letter equals
// the letter followed by its combining mark), as fields that normalize what they are given report it.
#pragma once

#include <string_view>

namespace koravo::text {

bool canonicallyEquivalent(std::string_view a, std::string_view b);

}  // namespace koravo::text
