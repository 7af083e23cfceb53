/*
 * Covers the steps from environment variables or a stored override to the language shown. The
 * environment becomes a ranked list of locale names, an override list is read back as a saved
 * choice, and effectiveLanguageFor weighs that override against the desktop's list, ending at
 * Japanese when the desktop names nothing supported. Raw values must convert back to the choice
 * they came from.
 */
#include "KoravoCore/i18n/language_preferences.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Strings = std::vector<std::string>;

TEST(LanguagePreferences, EnvironmentRanksLanguageListThenLocale) {
  struct Case {
    const char* name;
    // Nullopt stands for an unset variable and "" for one that is set but empty; the
    // lcMessagesWinsOverLang row expects an empty value to be passed over.
    std::optional<std::string_view> language, lcAll, lcMessages, lang;
    Strings expected;
  };
  // The language list is split at colons and the locale is appended, so "fr:en_GB" with
  // "ja_JP.UTF-8" gives three entries. A C locale empties the result even when the list holds
  // "en". Whatever follows the dot or the @ is cut off.
  const Case cases[] = {
      {"langOnly", std::nullopt, std::nullopt, std::nullopt, "en_US.UTF-8", {"en_US"}},
      {"lcAllWinsOverLang", std::nullopt, "ja_JP.UTF-8", std::nullopt, "en_US.UTF-8", {"ja_JP"}},
      {"lcMessagesWinsOverLang", std::nullopt, "", "ja_JP.UTF-8", "en_US.UTF-8", {"ja_JP"}},
      {"languageListFirst", "fr:en_GB", std::nullopt, std::nullopt, "ja_JP.UTF-8", {"fr", "en_GB", "ja_JP"}},
      {"languageIgnoredUnderC", "en", std::nullopt, std::nullopt, "C.UTF-8", {}},
      {"posixNamesNoLanguage", std::nullopt, std::nullopt, std::nullopt, "POSIX", {}},
      {"modifierDropped", std::nullopt, std::nullopt, std::nullopt, "ja_JP@euro", {"ja_JP"}},
      {"nothingSet", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(preferredLanguagesFromEnvironment(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

TEST(LanguagePreferences, OverrideAndDesktopDecideTheLanguageOfARun) {
  struct Case {
    const char* name;
    std::optional<Strings> overrideList;
    Strings desktop;
    DisplayLanguage saved;
    DisplayLanguage effective;
  };
  const Case cases[] = {
      {"noOverrideEnglishDesktop", std::nullopt, {"en_US"}, DisplayLanguage::System, DisplayLanguage::English},
      {"noOverrideUnknownDesktopIsJapanese", std::nullopt, {"fr_FR"}, DisplayLanguage::System,
       DisplayLanguage::Japanese},
      {"desktopSkipsUnsupportedLanguages", std::nullopt, {"fr", "en_GB"}, DisplayLanguage::System,
       DisplayLanguage::English},
      {"japaneseOverrideOnEnglishDesktop", Strings{"ja"}, {"en_US"}, DisplayLanguage::Japanese,
       DisplayLanguage::Japanese},
      {"englishOverride", Strings{"en"}, {"ja_JP"}, DisplayLanguage::English, DisplayLanguage::English},
      {"foreignOverrideReadsAsSystem", Strings{"fr"}, {"ja_JP"}, DisplayLanguage::System,
       DisplayLanguage::Japanese},
      {"emptyOverrideReadsAsSystem", Strings{}, {"en_US"}, DisplayLanguage::System, DisplayLanguage::English},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An unsupported or empty override reads as System, which then lets the desktop decide: {"fr"}
    // on a ja_JP desktop is saved as System and shown as Japanese.
    EXPECT_EQ(languageFromOverride(c.overrideList), c.saved);
    EXPECT_EQ(effectiveLanguageFor(c.overrideList, c.desktop), c.effective);
  }
}

TEST(LanguagePreferences, RawValuesRoundTripAndRejectOthers) {
  for (DisplayLanguage l : {DisplayLanguage::System, DisplayLanguage::Japanese, DisplayLanguage::English}) {
    EXPECT_EQ(displayLanguageFromRawValue(displayLanguageRawValue(l)), l);
  }
  // Unknown text yields nullopt instead of System, so a caller can tell a bad value from a real
  // choice; upper case is not accepted either.
  EXPECT_EQ(displayLanguageFromRawValue("fr"), std::nullopt);
  EXPECT_EQ(displayLanguageFromRawValue("EN"), std::nullopt);
}

}  // namespace
}  // namespace koravo
