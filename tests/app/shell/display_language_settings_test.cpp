/*
 * Checks how the saved override, the language on screen and the desktop's languages combine into
 * the saved choice and the need for a restart. The first tests inject a read and a write function
 * backed by a plain variable, and calling make() again on the same Fixture stands for a later run.
 * The last two use overrideAccessFor, which keeps the list under AppleLanguages in a defaults
 * domain.
 */
#include "app/shell/display_language_settings.h"

#include "KoravoCore/settings/defaults_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

struct Fixture {
  // An empty optional means no override, so the desktop's languages decide.
  DisplayLanguageSettings::OverrideList stored;
  DisplayLanguageSettings make(DisplayLanguage effective, std::vector<std::string> desktop) {
    // Both functions capture this, so the Fixture has to outlive the settings made from it and
    // stay where it is.
    return DisplayLanguageSettings({[this] { return stored; }, [this](const auto& v) { stored = v; }}, effective,
                                   std::move(desktop));
  }
};

TEST(DisplayLanguageSettings, NoOverrideOnEnglishDesktop) {
  Fixture f;
  auto settings = f.make(DisplayLanguage::English, {"en_US"});
  EXPECT_EQ(settings.effective(), DisplayLanguage::English);
  EXPECT_EQ(settings.saved(), DisplayLanguage::System);
  EXPECT_FALSE(settings.needsRestart());
}

TEST(DisplayLanguageSettings, ApplyWritesTheOverrideAndAsksForRestartUntilRelaunch) {
  Fixture f;
  auto settings = f.make(DisplayLanguage::English, {"en_US"});
  settings.apply(DisplayLanguage::Japanese);
  EXPECT_EQ(f.stored, std::vector<std::string>{"ja"});
  EXPECT_EQ(settings.saved(), DisplayLanguage::Japanese);
  EXPECT_TRUE(settings.needsRestart());
  // The next run shows Japanese: nothing left to restart for.
  EXPECT_FALSE(f.make(DisplayLanguage::Japanese, {"en_US"}).needsRestart());

  settings.apply(DisplayLanguage::English);
  EXPECT_EQ(f.stored, std::vector<std::string>{"en"});
  // The override now names the language this run already shows, so saving it leaves nothing to
  // restart for.
  EXPECT_FALSE(settings.needsRestart());

  settings.apply(DisplayLanguage::System);
  // Choosing System clears the override rather than storing a value for it.
  EXPECT_EQ(f.stored, std::nullopt);
  EXPECT_EQ(settings.saved(), DisplayLanguage::System);
}

TEST(DisplayLanguageSettings, NeedsRestartWhenFollowingTheDesktop) {
  struct Case {
    const char* name;
    DisplayLanguageSettings::OverrideList stored;
    DisplayLanguage shown;
    std::vector<std::string> desktop;
    bool expected;
  };
  // An override the application has no language for is passed over: "fr" on an en_US desktop that
  // shows English needs no restart. A fr_FR desktop without an override does not resolve to
  // Japanese, so a run showing Japanese has to restart.
  const Case cases[] = {
      {"desktopMatchesShown", std::nullopt, DisplayLanguage::Japanese, {"ja_JP"}, false},
      {"desktopChangedSinceStart", std::nullopt, DisplayLanguage::Japanese, {"en_GB"}, true},
      {"desktopHasNeitherLanguage", std::nullopt, DisplayLanguage::Japanese, {"fr_FR"}, true},
      {"foreignOverrideFollowsDesktop", std::vector<std::string>{"fr"}, DisplayLanguage::English, {"en_US"}, false},
      {"overrideDiffersFromShown", std::vector<std::string>{"en"}, DisplayLanguage::Japanese, {"en_US"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.stored = c.stored;
    EXPECT_EQ(f.make(c.shown, c.desktop).needsRestart(), c.expected);
  }
}

}  // namespace
}  // namespace koravo

namespace koravo {
namespace {

TEST(DisplayLanguageOverrideStore, KeepsTheListInTheBundlesOwnDomain) {
  test::TempDir home("kvdl");
  test::ScopedEnv env;
  // Set before the domain is opened, so that its settings land in the temporary home.
  env.useHome(home.path());
  const std::string domain = "com.brenwick.koravovoice.dev.dltest";
  auto access = DisplayLanguageSettings::overrideAccessFor(domain);
  EXPECT_EQ(access.read(), std::nullopt);
  access.write(std::vector<std::string>{"en"});
  auto store = DefaultsStore::forDomain(domain);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->object("AppleLanguages"), DefaultsValue(DefaultsValue::Array{DefaultsValue("en")}));
  EXPECT_EQ(access.read(), std::vector<std::string>{"en"});
  // Written by some other tool: not a list of strings.
  store->set("AppleLanguages", DefaultsValue(DefaultsValue::Array{DefaultsValue(1)}));
  EXPECT_EQ(access.read(), std::nullopt);
  access.write(std::nullopt);
  // Writing an empty optional removes the key itself; an empty list would still count as stored.
  EXPECT_FALSE(store->contains("AppleLanguages"));
}

TEST(DisplayLanguageOverrideStore, NoBundleIdentifierKeepsNothing) {
  auto access = DisplayLanguageSettings::overrideAccessFor(std::nullopt);
  // Without an identifier there is no domain to write to: the value is dropped without an error
  // and the read finds none.
  access.write(std::vector<std::string>{"en"});
  EXPECT_EQ(access.read(), std::nullopt);
}

}  // namespace
}  // namespace koravo
