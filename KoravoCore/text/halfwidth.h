// The full-width to half-width transform: full-width digits, Latin letters and punctuation become
// ASCII, full-width katakana become half-width ones, the ideographic space a space.
#pragma once

#include <string>
#include <string_view>

namespace koravo::text {

// The text unchanged when the transform is not available.
std::string halfwidthForms(std::string_view utf8);

}  // namespace koravo::text
