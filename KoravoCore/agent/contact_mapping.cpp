/*
 * Builds a directory person from the separate fields of a contact. The fields are trimmed first,
 * the name is joined in the order its script calls for, and the nickname and phonetic names become
 * further names to go with it. Lists lose empty and repeated entries but keep their order. A
 * contact with neither family nor given name gives none, even if it has a nickname or
 * organisation.
 */
#include "KoravoCore/agent/contact_mapping.h"

#include "KoravoCore/text/utf8.h"

#include <set>

namespace koravo::ContactMapping {

std::optional<PeopleDirectory::Person> person(std::string_view familyName, std::string_view givenName,
                                              std::string_view nickname, std::string_view phoneticFamilyName,
                                              std::string_view phoneticGivenName, std::string_view organisation,
                                              const std::vector<std::string>& emails,
                                              const std::vector<std::string>& phones) {
  std::string name = fullName(text::trimmed(familyName), text::trimmed(givenName));
  if (name.empty()) {
    return std::nullopt;
  }
  const std::string phoneticFamily = text::trimmed(phoneticFamilyName);
  const std::string phoneticGiven = text::trimmed(phoneticGivenName);
  // Trimming comes before the duplicate test, so entries that differ only in outer white space
  // become one.
  const auto trimmedAll = [](const std::vector<std::string>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& s : list) {
      out.push_back(text::trimmed(s));
    }
    return uniqueNonEmpty(out);
  };
  std::vector<std::string> affiliations;
  if (std::string org = text::trimmed(organisation); !org.empty()) {
    affiliations.push_back(std::move(org));
  }
  // The phonetic parts are also joined without a space: "やまだ" and "たろう" add "やまだたろう". With just
  // one part the joined form repeats it, and uniqueNonEmpty drops the repeat.
  return PeopleDirectory::Person::make(
      std::move(name),
      uniqueNonEmpty({text::trimmed(nickname), phoneticFamily, phoneticGiven, phoneticFamily + phoneticGiven}),
      trimmedAll(emails), std::move(affiliations), std::nullopt, trimmedAll(phones));
}

std::string fullName(std::string_view familyName, std::string_view givenName) {
  if (!familyName.empty() && !givenName.empty()) {
    const std::string joined = std::string(familyName) + std::string(givenName);
    // Japanese script in either part puts the family name first: "山田 太郎", but "Taro Yamada".
    if (hasJapaneseScript(joined)) {
      return std::string(familyName) + " " + std::string(givenName);
    }
    return std::string(givenName) + " " + std::string(familyName);
  }
  // At least one part is empty here, so joining gives the other one, or an empty string that
  // person refuses.
  return std::string(familyName) + std::string(givenName);
}

bool hasJapaneseScript(std::string_view utf8) {
  for (char32_t c : text::toCodePoints(utf8)) {
    // The ranges cover hiragana with katakana, and the main block of Chinese characters, so a name
    // written wholly in Chinese characters counts too. Half-width katakana lie outside them.
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> uniqueNonEmpty(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& t : texts) {
    // insert reports false in second for a text already seen, so the first occurrence keeps its
    // place.
    if (!t.empty() && seen.insert(t).second) {
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace koravo::ContactMapping
