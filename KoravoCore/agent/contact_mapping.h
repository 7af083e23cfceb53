// An address-book contact as a person of the people directory.
#pragma once

#include "KoravoCore/agent/people_directory.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::ContactMapping {

// Nothing when the contact has neither a family nor a given name.
std::optional<PeopleDirectory::Person> person(std::string_view familyName, std::string_view givenName,
                                              std::string_view nickname, std::string_view phoneticFamilyName,
                                              std::string_view phoneticGivenName, std::string_view organisation,
                                              const std::vector<std::string>& emails,
                                              const std::vector<std::string>& phones);

// 「山田 太郎」 for Japanese names, "John Smith" for Western ones.
std::string fullName(std::string_view familyName, std::string_view givenName);

// A kana or a CJK unified ideograph.
bool hasJapaneseScript(std::string_view text);

std::vector<std::string> uniqueNonEmpty(const std::vector<std::string>& texts);

}  // namespace koravo::ContactMapping
