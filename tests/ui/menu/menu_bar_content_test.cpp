/*
 * Feeds menu states into a real QMenu and reads the menu back: titles, separators, enabled flags,
 * icons and shortcuts. The fixture holds the menu and a list of command names; the content object
 * built on that menu gets actions that append to the list, so a test can tell which commands ran
 * and in what order. The display language is shared between tests, so the fixture sets it to
 * Japanese before and after each one. Tests that send keys first pop the menu up and wait until it
 * is exposed.
 */
#include "ui/menu/menu_bar_content.h"

#include "KoravoCore/i18n/strings.h"
#include "tests/support/screenshot.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

using test::saveScreenshot;
using Phase = MenuBarState::Phase;

// One menu row as the user sees it: "---" for a separator, the title with "[off]" when disabled.
std::vector<std::string> rows(const QMenu& menu) {
  std::vector<std::string> out;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      out.push_back("---");
    } else {
      // Cuts the text at its first tab, so a shortcut written into an item's text does not end up
      // in the title.
      out.push_back(action->text().section(QLatin1Char('\t'), 0, 0).toStdString() + (action->isEnabled() ? "" : " [off]"));
    }
  }
  return out;
}

// The shortcut column as the menu draws it: the text after a tab, else the shortcut's own name.
std::string shownShortcut(const QAction* action) {
  const QString text = action->text();
  if (text.contains(QLatin1Char('\t'))) return text.section(QLatin1Char('\t'), 1).toStdString();
  return action->shortcut().toString(QKeySequence::NativeText).toStdString();
}

// Builds a state from the phase and readiness, plus the push-to-talk label that the idle status
// line quotes. Other fields keep their defaults, which give a menu without notice, error or update
// check and with nothing to paste again.
MenuBarState stateOf(Phase phase, bool ready = true) {
  MenuBarState state;
  state.state = phase;
  state.isReady = ready;
  state.pushToTalkLabel = "右⌥";
  return state;
}

class MenuBarContentTest : public testing::Test {
 protected:
  void SetUp() override { setCurrentDisplayLanguage(DisplayLanguage::Japanese); }
  void TearDown() override { setCurrentDisplayLanguage(DisplayLanguage::Japanese); }

  MenuBarContent::Actions recording() {
    // Makes a command that only logs its name. It takes the name by value, since it runs long
    // after this call has returned.
    auto note = [this](std::string what) { return [this, what] { chosen.push_back(what); }; };
    // The entries fill Actions by position, so their order has to match its fields. The last one
    // is no command: it turns an error reason into the text shown, and its "localized:" mark
    // proves that the menu passed the error through it.
    return {note("repaste"), note("undo"),       note("history"), note("edit-settings"), note("settings"),
            note("onboarding"), note("updates"), note("quit"),
            [](const std::string& reason) { return "localized:" + reason; }};
  }

  // Outlives the content objects, which the tests create as locals on top of it.
  QMenu menu;
  std::vector<std::string> chosen;
};

TEST_F(MenuBarContentTest, statusLineAndIconFollowEveryControllerState) {
  struct Case {
    const char* name;
    MenuBarState state;
    std::string status;
    Icon icon;
  };
  // Works on its own copy of the state and returns it, so a case can change one flag inside the
  // table.
  auto with = [](MenuBarState s, auto change) {
    change(s);
    return s;
  };
  // Text and icon are decided apart. A restarting microphone during a recording changes the text
  // to the preparing one but keeps the waveform icon, and arming shows that same text although its
  // state is not ready, where idle would ask the user to check the settings.
  const Case cases[] = {
      {"idle", stateOf(Phase::idle), "待機中（右⌥ で話す）", Icon::audioLines},
      {"idle, not ready", stateOf(Phase::idle, false), "音声入力の準備が必要です。設定で確認してください", Icon::audioLines},
      {"arming", stateOf(Phase::arming, false), "マイクを準備しています", Icon::audioLines},
      {"recording", stateOf(Phase::recording), "録音中", Icon::audioWaveform},
      {"recording an edit", with(stateOf(Phase::recording), [](auto& s) { s.editMode = true; }),
       "選択範囲への指示を録音中", Icon::textCursorInput},
      {"processing", stateOf(Phase::processing), "処理中", Icon::ellipsis},
      {"processing, thinking", with(stateOf(Phase::processing), [](auto& s) { s.isThinking = true; }),
       "選択範囲を書き換え中", Icon::sparkles},
      {"microphone restarting wins over any state",
       with(stateOf(Phase::recording), [](auto& s) { s.waitingToRestartMicrophone = true; }),
       "マイクを準備しています", Icon::audioWaveform},
      {"microphone restarting while idle and not ready",
       with(stateOf(Phase::idle, false), [](auto& s) { s.waitingToRestartMicrophone = true; }),
       "マイクを準備しています", Icon::audioLines},
  };
  // One content object takes the states in turn, so a status left over from the case before would
  // fail the next one.
  MenuBarContent content(menu, recording());
  for (const auto& c : cases) {
    EXPECT_EQ(menuStatusText(c.state), c.status) << c.name;
    EXPECT_EQ(menuBarIcon(c.state), c.icon) << c.name;
    content.update(c.state);
    // The status line is an item that cannot be chosen, hence the mark; with no notice or error in
    // these states it is the first row.
    EXPECT_EQ(rows(menu).at(0), c.status + " [off]") << c.name;
  }
}

TEST_F(MenuBarContentTest, itemsTheirStatesAndShortcuts) {
  MenuBarContent content(menu, recording());
  content.update(stateOf(Phase::idle));
  EXPECT_EQ(rows(menu), (std::vector<std::string>{
                            "待機中（右⌥ で話す） [off]", "---", "直前の結果を貼り直す [off]", "直前の入力を取り消す",
                            "履歴…", "編集モードの指示…", "設定…", "はじめに…", "---", "Koravo Voice を終了"}));
  // The indexes count separators too: of the ten rows above, 2 is paste again, 6 the settings and
  // 9 quit.
  const auto actions = menu.actions();
  EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_V));
  EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(actions[9]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The Linux keyboard's names, never Qt's "Meta".
  EXPECT_EQ(shownShortcut(actions[2]), "Ctrl+Super+V");
  EXPECT_EQ(shownShortcut(actions[6]), "Ctrl+,");
  EXPECT_EQ(shownShortcut(actions[9]), "Ctrl+Q");

  // An error, a transcript to paste again and an enabled updater that cannot check right now.
  MenuBarState state = stateOf(Phase::recording);
  state.lastError = "マイクが見つかりません";
  state.lastTranscript = "こんにちは";
  state.updaterEnabled = true;
  content.update(state);
  // The error and its separator push the status line from row 0 to row 2. The enabled updater adds
  // its item as row 10, which stays off until a check may start.
  EXPECT_EQ(rows(menu), (std::vector<std::string>{"localized:マイクが見つかりません [off]", "---", "録音中 [off]", "---",
                                                  "直前の結果を貼り直す", "直前の入力を取り消す", "履歴…",
                                                  "編集モードの指示…", "設定…", "はじめに…",
                                                  "アップデートを確認… [off]", "---", "Koravo Voice を終了"}));
  EXPECT_FALSE(menu.actions()[0]->icon().isNull());
  state.canCheckForUpdates = true;
  content.update(state);
  EXPECT_TRUE(menu.actions()[10]->isEnabled());
}

// What the application has to tell of an earlier run (the last quit left settings unsaved) stands above
// the last error and the status, with the alert icon, and does nothing when chosen.
TEST_F(MenuBarContentTest, aNoticeOfAnEarlierRunStandsAboveEverythingElse) {
  MenuBarContent content(menu, recording());
  MenuBarState state = stateOf(Phase::idle);
  state.notice = "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: /media/share/.config";
  content.update(state);
  // The notice is shown as it stands, without the "localized:" mark that an error gets.
  EXPECT_EQ(rows(menu).at(0), *state.notice + " [off]");
  EXPECT_EQ(rows(menu).at(1), "---");
  EXPECT_EQ(rows(menu).at(2), "待機中（右⌥ で話す） [off]");
  EXPECT_FALSE(menu.actions()[0]->icon().isNull());
  menu.popup(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  saveScreenshot(menu, "menu", "notice-last-quit");
  menu.hide();

  state.lastError = "マイクが見つかりません";
  content.update(state);
  const auto shown = rows(menu);
  ASSERT_GE(shown.size(), 5u);
  // With both present the order is notice, error, status, with a separator between them, so the
  // status line has moved on to row 4.
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5),
            (std::vector<std::string>{*state.notice + " [off]", "---", "localized:マイクが見つかりません [off]", "---",
                                      "待機中（右⌥ で話す） [off]"}));
  EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuBarContentTest, eachCommandRunsItsAction) {
  MenuBarContent content(menu, recording());
  MenuBarState state = stateOf(Phase::idle);
  state.lastTranscript = "x";
  // The update item needs both flags: this one makes it appear, the next one turns it on. Together
  // with the transcript they leave no command switched off.
  state.updaterEnabled = true;
  state.canCheckForUpdates = true;
  content.update(state);
  for (QAction* action : menu.actions()) {
    // Skips the status line, which is off. The rest run from top to bottom, so the log below also
    // checks the order of the menu.
    if (!action->isSeparator() && action->isEnabled()) action->trigger();
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"repaste", "undo", "history", "edit-settings", "settings", "onboarding",
                                              "updates", "quit"}));
}

// The keys the open menu shows run their commands: the popup has the keyboard, and the command runs
// once the chord is let go, with the menu closed.
TEST_F(MenuBarContentTest, theOpenMenuAnswersTheShortcutsItShows) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Whether there is something to paste again; without it the item is off and its chord must do
    // nothing.
    bool lastTranscript;
    std::vector<std::string> chosen;
  };
  const Case cases[] = {
      {"paste again", Qt::Key_V, Qt::ControlModifier | Qt::MetaModifier, true, {"repaste"}},
      {"settings", Qt::Key_Comma, Qt::ControlModifier, true, {"settings"}},
      {"quit", Qt::Key_Q, Qt::ControlModifier, true, {"quit"}},
      {"paste again with nothing to paste", Qt::Key_V, Qt::ControlModifier | Qt::MetaModifier, false, {}},
      {"V without Super is no shortcut", Qt::Key_V, Qt::ControlModifier, true, {}},
      {"a plain Q is no shortcut", Qt::Key_Q, Qt::NoModifier, true, {}},
  };
  MenuBarContent content(menu, recording());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chosen.clear();
    MenuBarState state = stateOf(Phase::idle);
    if (c.lastTranscript) state.lastTranscript = "こんにちは";
    content.update(state);
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    if (std::string(c.name) == "paste again") saveScreenshot(menu, "menu", "open-menu");
    // QTest also presses and releases the modifier keys around the key itself, so the whole chord
    // has been let go when this returns and a waiting command has run.
    QTest::keyClick(&menu, c.key, c.modifiers);
    EXPECT_EQ(chosen, c.chosen);
    // A command closes the menu, while a key that matches nothing leaves it up; the hide below
    // then clears it for the next case.
    EXPECT_EQ(menu.isVisible(), c.chosen.empty());
    menu.hide();
  }
}

TEST_F(MenuBarContentTest, aShortcutRunsOnlyOnceItsModifiersAreLetGo) {
  MenuBarContent content(menu, recording());
  MenuBarState state = stateOf(Phase::idle);
  state.lastTranscript = "こんにちは";
  content.update(state);
  menu.popup(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // Sends single key events instead of whole clicks, so that the modifiers can be let go one at a
  // time.
  const auto send = [this](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(&menu, &event);
  };
  const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::MetaModifier;
  send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  send(QEvent::KeyPress, Qt::Key_Super_L, chord);
  send(QEvent::KeyPress, Qt::Key_V, chord);
  send(QEvent::KeyRelease, Qt::Key_V, chord);
  // Super is still down: a paste now would arrive as Ctrl+Super+V.
  send(QEvent::KeyRelease, Qt::Key_Control, chord);
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(menu.isVisible());
  // The event still lists Meta although that very key is going up, so the menu has to count it as
  // let go. This last release runs the command and closes the menu.
  send(QEvent::KeyRelease, Qt::Key_Super_L, Qt::MetaModifier);
  EXPECT_EQ(chosen, std::vector<std::string>{"repaste"});
  EXPECT_FALSE(menu.isVisible());

  // A chord pressed and then abandoned with Esc runs nothing.
  chosen.clear();
  menu.popup(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  send(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier);
  QTest::keyClick(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible());
  // Esc has dropped the waiting chord with the menu, so the late release of Control finds nothing
  // to run.
  send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuBarContentTest, titlesFollowTheDisplayLanguage) {
  // Switched before the content is built and updated. The rows match the Japanese idle menu one
  // for one, with the same separators and the same two items off.
  setCurrentDisplayLanguage(DisplayLanguage::English);
  MenuBarContent content(menu, recording());
  content.update(stateOf(Phase::idle));
  EXPECT_EQ(rows(menu), (std::vector<std::string>{"Ready (hold 右⌥ to speak) [off]", "---",
                                                  "Paste the last result again [off]", "Undo the last input",
                                                  "History…", "Edit mode instructions…", "Settings…",
                                                  "Getting started…", "---", "Quit Koravo Voice"}));
}

}  // namespace
}  // namespace koravo
