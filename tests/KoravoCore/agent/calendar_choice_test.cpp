/*
 * Checks the order in which calendars are offered and how a spoken name picks one of them.
 * Collation may depend on ICU's default locale, which is shared by the whole process, so the
 * fixture saves it, starts each test from US English and puts it back afterwards. Matching works
 * on the list in the order given, so its results depend on that order when several titles fit.
 */
#include "KoravoCore/agent/calendar_choice.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace koravo {
namespace {

// Keeps the order of the input, so a comparison of titles is a comparison of positions.
std::vector<std::string> titles(const std::vector<CalendarChoice>& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) {
    out.push_back(c.title);
  }
  return out;
}

class CalendarChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
  }
  // Runs after a failed ASSERT too, so a locale set inside a test doesn't leak into the next one.
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }
  icu::Locale saved_;
};

TEST_F(CalendarChoicesTest, OrderPutsDefaultsFirstThenTitlesByValueOfTheirDigitsWhateverTheLocale) {
  const std::vector<CalendarChoice> input = {
      {"w", "Work", false}, {"h", "Home", true}, {"c10", "calendar 10", false},
      {"c9", "calendar 9", false}, {"b", "Birthdays", true}};
  // en_US_POSIX is what a process under LANG=C gets: its own collation puts every capital first.
  for (const char* name : {"en_US", "en_US_POSIX", "ja_JP", "de_DE", "sv_SE"}) {
    UErrorCode status = U_ZERO_ERROR;
    // The locale is changed only through the process default, since order takes no locale
    // argument. The digits must compare by value under each one: "calendar 9" comes before
    // "calendar 10", though as plain text "1" sorts before "9".
    icu::Locale::setDefault(icu::Locale(name), status);
    EXPECT_EQ(titles(CalendarChoices::order(input)),
              (std::vector<std::string>{"Home", "Birthdays", "calendar 9", "calendar 10", "Work"}))
        << name;
  }
}

TEST_F(CalendarChoicesTest, OrderBreaksEqualTitlesBySmallerId) {
  struct Case {
    const char* name;
    std::string first;  // given second, ordered first
    std::string second;
  };
  // In UTF-16 the emoji starts with the unit D83D, which is below FF21 and would put it first. As
  // scalar values FF21 is below 1F600, so the order is reversed.
  const Case cases[] = {
      {"ascii", "a-id", "b-id"},
      {"scalar values, not UTF-16 code units", "\uFF21", "\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is given in the wrong order on purpose; a stable sort that ignored the ids would
    // leave it so and fail.
    const auto ordered = CalendarChoices::order({{c.second, "Team", false}, {c.first, "Team", false}});
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].id, c.first);
    EXPECT_EQ(ordered[1].id, c.second);
  }
  EXPECT_TRUE(CalendarChoices::order({}).empty());
}

TEST_F(CalendarChoicesTest, MatchTable) {
  const std::vector<CalendarChoice> workFirst = {{"id-work", "Work", false}, {"id-hw", "Homework", false}};
  const std::vector<CalendarChoice> oneLetter = {{"id-w", "W", false}};
  const std::vector<CalendarChoice> japanese = {{"cal-1", "仕事", false}, {"cal-2", "家族", true}};
  struct Case {
    const char* voiced;
    const std::vector<CalendarChoice>* choices;
    std::optional<std::string> expectedId;
  };
  // An exact id is tried on the raw text, so a leading space spoils it, while titles are compared
  // after trimming and without regard to case. "work" lies inside both "Work" and "Homework", and
  // the earlier entry wins. Blank input has to be refused separately, because an empty key is
  // contained in every title.
  const Case cases[] = {
      {" Work ", &workFirst, "id-work"},           // contained in both titles: first in list order
      {"home", &workFirst, "id-hw"},               // key inside a title
      {"work calendar please", &workFirst, "id-work"},  // title inside the key
      {"work calendar please", &oneLetter, std::nullopt},  // a one-letter title is not looked for in the key
      {"w", &oneLetter, "id-w"},
      {"id-hw", &workFirst, "id-hw"},              // exact id wins even without a resembling title
      {"ID-HW", &workFirst, std::nullopt},         // id compared exactly, not through titles
      {" id-hw", &workFirst, std::nullopt},
      {"仕事のカレンダー", &japanese, "cal-1"},
      {"家族", &japanese, "cal-2"},
      {"", &workFirst, std::nullopt},
      {" \t ", &workFirst, std::nullopt},
      {"holiday", &workFirst, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = CalendarChoices::match(c.voiced, *c.choices);
    EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.expectedId) << c.voiced;
  }
}

}  // namespace
}  // namespace koravo
