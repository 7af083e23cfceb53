// The containment test the agent rules use to check that a reading was really said: case-insensitive
// and diacritic-insensitive ("Jose" is found in "José"), width-sensitive, kana voicing marks kept.
#pragma once

#include <string_view>

namespace koravo::text {

// False for an empty part.
bool standardContains(std::string_view text, std::string_view part);

}  // namespace koravo::text
