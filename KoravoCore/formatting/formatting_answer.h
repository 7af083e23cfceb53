// What is kept of a formatting model's answer: the words, without the tags the prompts wrap text in.
#pragma once

#include <string>
#include <string_view>

namespace koravo {

// Removes every opening or closing tag named "transcription", "speaker", "output" or "text" (with any
// attributes, in any letter case), one name after the other, then trims white space and line breaks.
std::string stripFormattingTags(std::string_view answer);

}  // namespace koravo
