// Removes the spaces that speech recognition leaves between Japanese script and ASCII digits
// ("今日は 10時" → "今日は10時", "第 3 章" → "第3章").
#pragma once

#include <string>
#include <string_view>

namespace koravo {

// Spaces before digits that follow Japanese script, then spaces after a run of at most 8 digits that
// starts the text or follows Japanese script, when Japanese script comes next.
std::string removeDigitSpacing(std::string_view text);

}  // namespace koravo
