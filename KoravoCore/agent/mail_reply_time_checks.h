// Checks that a drafted mail reply keeps every date and time of the user's instruction and invents none
// that neither the instruction nor the received mail holds.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace koravo::MailReplyFrame {

std::set<std::string> japaneseTimeTokens(std::string_view text);
std::set<std::string> englishTimeTokens(std::string_view text);

bool keepsJapaneseTimes(std::string_view draft, std::string_view instruction, std::string_view received);
bool keepsEnglishTimes(std::string_view draft, std::string_view instruction, std::string_view received);

}  // namespace koravo::MailReplyFrame
