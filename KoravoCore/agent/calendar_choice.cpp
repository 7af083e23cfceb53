/*
 * Sorts calendars for display and finds the one a spoken name means. order keeps the default
 * calendars in front and arranges the others by title, with the id as tie-breaker; match looks for
 * an exact id and then for a title that contains the spoken name or is contained in it. Since
 * match returns the first hit, the sequence of the list it is given decides between several
 * fitting titles.
 */
#include "KoravoCore/agent/calendar_choice.h"

#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normlzr.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace koravo::CalendarChoices {
namespace {

std::unique_ptr<icu::Collator> fileBrowserCollator() {
  // The C locale's collation is code-point order, where "Work" sorts before "calendar": a file browser
  // ignores case there as everywhere, so that locale takes the root collation.
  icu::Locale locale = icu::Locale::getDefault();
  // ICU represents the C locale as en_US_POSIX, so the variant is what gives it away.
  if (std::strcmp(locale.getVariant(), "POSIX") == 0) {
    locale = icu::Locale::getRoot();
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    return nullptr;
  }
  // Compares runs of digits by value, so "Team 2" comes before "Team 10".
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  return collator;
}

icu::UnicodeString normalizedNfc(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString in = text::toUnicodeString(utf8);
  icu::UnicodeString out;
  icu::Normalizer::normalize(in, UNORM_NFC, 0, out, status);
  // NFC lets composed and decomposed spellings of one id compare equal; if it fails, the id is
  // used as it came.
  return U_FAILURE(status) ? in : out;
}

std::u32string lowered(std::string_view utf8) { return text::toCodePoints(text::lowerCasedUtf8(utf8)); }

bool isSpaceOrTab(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

std::vector<CalendarChoice> order(std::vector<CalendarChoice> choices) {
  // Stable, so several defaults keep their given order; only the range from firstOther on is
  // sorted.
  const auto firstOther = std::stable_partition(choices.begin(), choices.end(),
                                                [](const CalendarChoice& c) { return c.isDefault; });
  const auto collator = fileBrowserCollator();
  std::stable_sort(firstOther, choices.end(), [&](const CalendarChoice& a, const CalendarChoice& b) {
    // Equal titles and failed comparisons fall through to the ids; without a collator the ids
    // alone decide.
    if (collator) {
      UErrorCode status = U_ZERO_ERROR;
      const UCollationResult r =
          collator->compareUTF8(icu::StringPiece(a.title.data(), static_cast<int32_t>(a.title.size())),
                                icu::StringPiece(b.title.data(), static_cast<int32_t>(b.title.size())), status);
      if (U_SUCCESS(status) && r != UCOL_EQUAL) {
        return r == UCOL_LESS;
      }
    }
    // Scalar order: a code unit compare would put every astral character before U+E000–U+FFFF.
    return normalizedNfc(a.id).compareCodePointOrder(normalizedNfc(b.id)) < 0;
  });
  return choices;
}

std::optional<CalendarChoice> match(std::string_view voicedName, const std::vector<CalendarChoice>& choices) {
  std::u32string key = lowered(voicedName);
  std::size_t begin = 0;
  std::size_t end = key.size();
  while (begin < end && isSpaceOrTab(key[begin])) {
    ++begin;
  }
  while (end > begin && isSpaceOrTab(key[end - 1])) {
    --end;
  }
  key = key.substr(begin, end - begin);
  // An empty key would be found in every title, so it has to leave before the search.
  if (key.empty()) {
    return std::nullopt;
  }
  // Ids are compared with the untrimmed, case-sensitive text over the whole list first, so an
  // exact id wins over an earlier title that merely fits.
  for (const CalendarChoice& choice : choices) {
    if (choice.id == voicedName) {
      return choice;
    }
  }
  for (const CalendarChoice& choice : choices) {
    const std::u32string title = lowered(choice.title);
    if (title.empty()) {
      continue;
    }
    // Works both ways: "work" finds "Work Projects", and "my work calendar" finds "Work". The
    // second way needs a title of two graphemes or more, or a calendar called "A" would fit any
    // phrase with that letter.
    if (title.find(key) != std::u32string::npos ||
        (text::graphemeCount(choice.title) >= 2 && key.find(title) != std::u32string::npos)) {
      return choice;
    }
  }
  return std::nullopt;
}

}  // namespace koravo::CalendarChoices
