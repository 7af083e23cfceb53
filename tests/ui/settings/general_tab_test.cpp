/*
 * Drives the general settings tab the way a user would: it builds a shown tab on the fixture's
 * settings, store, updater, shortcuts and history, then finds widgets by object name. Data is
 * checked in both directions, as clicks must reach the model behind the tab and changes to that
 * model must reach a tab that is already open. Hooks, locale and display language go in before the
 * tab is built. The display language is set through a free function, so the tests that change it
 * put Japanese back for the others.
 */
#include "ui/settings/general_tab.h"

#include "KoravoCore/settings/settings_keys.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/settings/hotkey_settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using test::child;
using test::shown;
using test::textOf;

class GeneralTabTest : public testing::Test, public test::SettingsFixture {
 protected:
  // Returns the tab already shown, so its layout has run and widths and positions can be measured.
  // Whatever a test wants the tab to start with has to be in place before this call.
  std::unique_ptr<GeneralTab> build() {
    auto tab = std::make_unique<GeneralTab>(general());
    tab->resize(560, 900);
    tab->show();
    return tab;
  }
};

// The undo row names what the dictation language listens for, in the words of the window's language.
TEST_F(GeneralTabTest, theUndoRowNamesThePhraseOfTheDictationLanguage) {
  // The two languages vary independently: display picks the sentence and locale picks the phrase
  // inside it. English with ja-JP therefore gives Say “取り消して”, a mix that a single language
  // setting could not produce.
  struct Case {
    DisplayLanguage display;
    const char* locale;
    const char* shown;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "ja-JP", "「取り消して」と話す"},
      {DisplayLanguage::Japanese, "en-US", "「undo that」と話す"},
      {DisplayLanguage::English, "en-US", "Say “undo that”"},
      {DisplayLanguage::English, "ja-JP", "Say “取り消して”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    setCurrentDisplayLanguage(c.display);
    settings.setLocaleIdentifier(c.locale);
    auto tab = build();
    EXPECT_EQ(textOf(*tab, "operations.undo"), c.shown);
  }
  // Other tests here compare Japanese texts without choosing a language themselves.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// The re-paste keys act on the open tray menu alone, and the row says where, in either language.
TEST_F(GeneralTabTest, theRepasteRowSaysTheKeysActOnTheOpenTrayMenu) {
  struct Case {
    DisplayLanguage display;
    const char* shown;
    const char* screenshot;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "トレイのメニューを開いて Ctrl+Super+V", "general-operations-ja"},
      {DisplayLanguage::English, "Ctrl+Super+V with the tray menu open", "general-operations-en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenshot);
    setCurrentDisplayLanguage(c.display);
    auto tab = build();
    EXPECT_EQ(textOf(*tab, "operations.repaste"), c.shown);
    auto* section = child<QGroupBox>(*tab, "operations");
    ASSERT_NE(section, nullptr);
    auto* value = child<QLabel>(*tab, "operations.repaste");
    // The whole value is in sight, not cut off by the section's edge.
    EXPECT_TRUE(section->rect().contains(QRect(value->mapTo(section, QPoint()), value->size())));
    // Lying inside the section is not enough: a label squeezed below its size hint would still cut
    // its own text.
    EXPECT_GE(value->width(), value->sizeHint().width());
    EXPECT_FALSE(test::saveScreenshot(*section, "settings", c.screenshot, QColor(236, 236, 236)).empty());
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

TEST_F(GeneralTabTest, sectionsInTheirOrderWithTheirTexts) {
  // The hook is set before build() so the tab can ask for the section while it is put together.
  // The box is parented to the widget passed in, which puts it in the tab's object tree, where
  // findChildren below looks for it.
  permissionsSection = [](QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("permissions"), parent);
    box->setObjectName(QStringLiteral("permissions"));
    return box;
  };
  auto tab = build();
  std::vector<std::string> order;
  // findChildren walks the object tree, so this is the order of the child lists, not of positions
  // on screen.
  for (auto* box : tab->findChildren<QGroupBox*>()) order.push_back(box->objectName().toStdString());
  EXPECT_EQ(order, (std::vector<std::string>{"permissions", "usage", "hotkeys", "operations", "display", "privacy",
                                             "startup", "logging"}));
  EXPECT_EQ(child<QGroupBox>(*tab, "usage")->title().toStdString(), "直近 7 日");
  EXPECT_EQ(child<QGroupBox>(*tab, "operations")->title().toStdString(), "操作");
  EXPECT_EQ(child<QGroupBox>(*tab, "display")->title().toStdString(), "表示と音");
  EXPECT_EQ(child<QGroupBox>(*tab, "privacy")->title().toStdString(), "プライバシー");
  EXPECT_EQ(textOf(*tab, "operations.talk"), "右Alt を押しているあいだ");
  EXPECT_EQ(textOf(*tab, "operations.handsFree"), "右Alt ×2");
  EXPECT_EQ(textOf(*tab, "operations.repaste"), "トレイのメニューを開いて Ctrl+Super+V");
  EXPECT_EQ(textOf(*tab, "operations.discard"), "録音中に Esc");
  EXPECT_EQ(textOf(*tab, "operations.undo"), "「取り消して」と話す");
  EXPECT_EQ(textOf(*tab, "privacy.context.caption"), "アプリ名と入力欄の最後の 400 字を、整形の参考にする");
  EXPECT_EQ(textOf(*tab, "privacy.audio"), "音声を 7 日残す");
  EXPECT_EQ(textOf(*tab, "privacy.audio.caption"), "履歴で聞き直せる。文字は 1,000 件まで残る");
  EXPECT_EQ(textOf(*tab, "privacy.outbound.title"), "外に送るもの");
  EXPECT_EQ(textOf(*tab, "privacy.outbound"), "なし");
  EXPECT_EQ(textOf(*tab, "logging.detailed"), "詳しいログを残す（話した内容とキー操作を含む）");
  EXPECT_EQ(child<QCheckBox>(*tab, "logging.detailed")->toolTip().toStdString(), "うまく動かないときの調査用");
  // Not the release build: no update checks, the login switch stands alone.
  EXPECT_FALSE(shown(*tab, "startup.autoUpdate"));
  EXPECT_TRUE(shown(*tab, "startup.launchAtLogin"));
  // No other display language has been chosen yet, so there is nothing to relaunch for.
  EXPECT_FALSE(shown(*tab, "display.restartRow"));
  test::screenshotPage(*tab, "general");

  // Comparing the whole call list also shows that building the tab and reading it recorded no call
  // of its own.
  child<QPushButton>(*tab, "privacy.openAI")->click();
  EXPECT_EQ(calls, std::vector<std::string>{"openAI"});
}

TEST_F(GeneralTabTest, everySwitchWritesItsSettingAndFollowsChangesMadeElsewhere) {
  // Member function pointers let one loop cover each switch: get and set reach the setting
  // directly, while key names the entry the store must hold for it.
  struct Case {
    const char* control;
    std::string_view key;
    bool (TandelSettings::*get)() const;
    void (TandelSettings::*set)(bool);
    bool initial;
  };
  const Case cases[] = {
      {"display.showRecordingHUD", settings_keys::showRecordingHUD, &TandelSettings::showRecordingHUD,
       &TandelSettings::setShowRecordingHUD, true},
      {"display.playSounds", settings_keys::playSounds, &TandelSettings::playSounds, &TandelSettings::setPlaySounds, true},
      {"display.duckAudio", settings_keys::duckAudioWhileRecording, &TandelSettings::duckAudioWhileRecording,
       &TandelSettings::setDuckAudioWhileRecording, true},
      {"privacy.context", settings_keys::useScreenContext, &TandelSettings::useScreenContext,
       &TandelSettings::setUseScreenContext, true},
      {"privacy.audio", settings_keys::keepHistoryAudio, &TandelSettings::keepHistoryAudio,
       &TandelSettings::setKeepHistoryAudio, true},
      {"startup.launchAtLogin", settings_keys::launchAtLogin, &TandelSettings::launchAtLogin,
       &TandelSettings::setLaunchAtLogin, false},
      {"logging.detailed", settings_keys::detailedLogging, &TandelSettings::detailedLogging,
       &TandelSettings::setDetailedLogging, false},
  };
  auto tab = build();
  // One tab serves all the rows. Each row ends by setting its initial value again, so a later row
  // does not start from a changed setting.
  for (const auto& c : cases) {
    auto* box = child<QCheckBox>(*tab, c.control);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), c.initial) << c.control;
    // A click inverts the box. For startup.launchAtLogin, false becomes true, and both the getter
    // and the stored value must then be true.
    box->click();
    EXPECT_EQ((settings.*c.get)(), !c.initial) << c.control;
    // The store is read by key as well, since a getter and setter that agreed on a wrong key would
    // pass the check above.
    EXPECT_EQ(store->object(c.key), DefaultsValue(!c.initial)) << c.control;
    (settings.*c.set)(c.initial);
    // The setter was called on the settings, not on the box, so the box can match only if the tab
    // follows the settings.
    EXPECT_EQ(box->isChecked(), c.initial) << c.control << ": a change made elsewhere is shown";
  }
}

TEST_F(GeneralTabTest, launchAtLoginInADevelopmentBuildLeavesTheLoginItemAlone) {
  std::vector<bool> applied;
  settings.setLoginItemApplier([&](bool on) { applied.push_back(on); });
  auto tab = build();
  child<QCheckBox>(*tab, "startup.launchAtLogin")->click();
  EXPECT_TRUE(store->boolValue(settings_keys::launchAtLogin));
  // The braces make a list of one element, false, not an empty list. The applier must have run
  // exactly once and been handed false, although the stored setting is true.
  EXPECT_EQ(applied, std::vector<bool>{false});
}

TEST_F(GeneralTabTest, theUpdateSwitchShowsOnlyWithAnEnabledUpdaterAndWritesIt) {
  // Stands in for the updater's own state. The hooks capture it by reference, and it is declared
  // before the tab so that it outlives it.
  bool automatic = true;
  updater.isEnabled = [] { return true; };
  updater.automaticallyChecks = [&] { return automatic; };
  updater.setAutomaticallyChecks = [&](bool on) { automatic = on; };
  auto tab = build();
  auto* box = child<QCheckBox>(*tab, "startup.autoUpdate");
  EXPECT_TRUE(box->isVisibleTo(tab.get()));
  EXPECT_EQ(box->text().toStdString(), "アップデートを自動で確認");
  EXPECT_TRUE(box->isChecked());
  box->click();
  EXPECT_FALSE(automatic);
}

TEST_F(GeneralTabTest, theOperationsRowFollowsANewPushToTalkShortcut) {
  auto tab = build();
  // Saving takes the whole set of assignments, so the current set is copied and one entry changed.
  // An empty result from save() means it was accepted. The tab was built earlier and has to pick
  // the change up while open.
  ShortcutAssignments next = shortcuts.assignments();
  next.pushToTalk = KeyShortcut::hold(keycode::rightCommand);
  ASSERT_EQ(shortcuts.save(next), std::nullopt);
  EXPECT_EQ(textOf(*tab, "operations.talk"), "右Super を押しているあいだ");
}

TEST_F(GeneralTabTest, choosingADisplayLanguageStoresItAndOffersARelaunchWhenItDiffers) {
  auto tab = build();
  auto* picker = child<QComboBox>(*tab, "display.language");
  EXPECT_EQ(test::items(*picker), (std::vector<std::string>{"システムに合わせる", "日本語", "English"}));
  EXPECT_EQ(picker->currentIndex(), 0);
  // An empty stored value means no override, which is what the first entry, following the system,
  // leaves behind. The texts here are Japanese, so choosing English calls for a relaunch, and
  // going back to Japanese must hide the row again.
  struct Step {
    int index;
    DisplayLanguageSettings::OverrideList stored;
    bool restart;
  };
  const Step steps[] = {
      {2, std::vector<std::string>{"en"}, true},
      {1, std::vector<std::string>{"ja"}, false},
      {0, std::nullopt, false},
  };
  for (const auto& step : steps) {
    picker->setCurrentIndex(step.index);
    // Changing the index from code does not emit activated, which Qt keeps for a choice made by
    // the user, so the signal is sent by hand.
    emit picker->activated(step.index);
    EXPECT_EQ(languageOverride, step.stored) << step.index;
    EXPECT_EQ(shown(*tab, "display.restartRow"), step.restart) << step.index;
    if (step.restart) {
      EXPECT_EQ(textOf(*tab, "display.restartNote"), "表示言語は再起動すると変わります");
      test::screenshotPage(*tab, "general-relaunch");
      child<QPushButton>(*tab, "display.restart")->click();
      // This list holds one entry because a single step has restart set. A second such step would
      // find two calls here.
      EXPECT_EQ(calls, std::vector<std::string>{"relaunch"});
    }
  }
}

TEST_F(GeneralTabTest, usageFiguresFollowTheHistory) {
  auto tab = build();
  EXPECT_EQ(textOf(*tab, "usage.attempts"), "—");
  EXPECT_EQ(textOf(*tab, "usage.wait"), "—");
  const auto now = scheduler.wallNow();
  // The total goes into the last field of the timing. Without one the entry has no timing at all,
  // so it adds nothing to the wait figures.
  auto add = [&](HistoryEntry::Kind kind, std::optional<std::int64_t> total, std::chrono::seconds ago) {
    HistoryEntry e;
    e.id = Uuid::random();
    e.kind = kind;
    e.date = now - ago;
    if (total) e.timing = HistoryEntry::Timing{{}, {}, {}, *total};
    history.store().add(e);
  };
  // Eight waits of 100 to 800 ms, one for each dictation.
  for (int i = 1; i <= 8; ++i) add(HistoryEntry::Kind::dictation, i * 100, std::chrono::seconds(60));
  add(HistoryEntry::Kind::failed, std::nullopt, std::chrono::seconds(60));
  add(HistoryEntry::Kind::failed, std::nullopt, std::chrono::seconds(60));
  add(HistoryEntry::Kind::undone, std::nullopt, std::chrono::seconds(60));
  // Older than seven days: not counted.
  add(HistoryEntry::Kind::dictation, 5000, std::chrono::seconds(7 * 86400));
  // Eight dictations and two failures make 10 attempts; the undone entry is not one of them. The
  // shares use that same base: 2 / 10 is 20.0% and 1 / 10 is 10.0%. Had the entry aged exactly
  // seven days been counted, this would read 11.
  EXPECT_EQ(textOf(*tab, "usage.attempts"), "10 回");
  EXPECT_EQ(textOf(*tab, "usage.failures"), "2 回（20.0%）");
  EXPECT_EQ(textOf(*tab, "usage.undos"), "1 回（10.0%）");
  // Of the eight sorted waits, the median is the fourth, 400 ms, not the 450 ms midway between the
  // fourth and fifth. The nine-tenths figure is the eighth, 800 ms, as 0.9 × 8 = 7.2 rounds up to
  // 8.
  EXPECT_EQ(textOf(*tab, "usage.wait"), "中央値 400ms・9 割 800ms");
  test::screenshotPage(*tab, "general-usage");
}

}  // namespace
}  // namespace koravo
