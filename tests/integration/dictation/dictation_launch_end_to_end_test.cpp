// Voice launch and hands-free from the composed application on the headless desktop. The user records
// the shortcut in the settings window itself (XTest strokes by key code, so no other modifier comes
// along), then holds the launch key and speaks: a saved link or a web search reaches the default browser
// (a script registered as the URL handler in a private XDG configuration), an application starts from its
// desktop entry; a recorded double tap of right Alt dictates hands-free.
#include "tests/integration/dictation/dictation_desktop.h"
#include "tests/support/file_contents.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/links/web_address.h"
#include "tests/support/scoped_env.h"
#include "ui/launch/voice_launch_choices_panel.h"
#include "ui/settings/general_tab.h"
#include "ui/settings/hotkey_settings.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/shortcut_recording_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class VoiceLaunchEndToEnd : public DictationEndToEnd {
 protected:
  // A browser stand-in that writes down the address it was started with; the only applications are
  // the private folder's.
  void registerURLHandler() {
    env.set("XDG_CONFIG_HOME", (xdg / "config").string());
    env.set("XDG_DATA_HOME", (xdg / "data").string());
    env.set("XDG_DATA_DIRS", (xdg / "system").string());
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "BROWSER", "XDG_SESSION_DESKTOP"}) {
      env.unset(v);
    }
    const fs::path recorder = xdg / "bin" / "record-url";
    writeFile(recorder,
              "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + opened.string() + ".tmp\"\nmv \"" + opened.string() + ".tmp\" \"" +
                  opened.string() + "\"\n",
              true);
    writeFile(xdg / "data" / "applications" / "recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    writeFile(xdg / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/http=recorder.desktop\n");
  }

  // The user opens the settings window, asks to change `action`, picks `gesture` and performs it with
  // `strokes`; the window is closed again and the hotkeys listen once more.
  void recordInSettings(ShortcutAction action, KeyShortcut::Kind gesture,
                        const std::vector<std::pair<KeyCode, bool>>& strokes) {
    SettingsWindow& window = app->composed.openSettings(SettingsTab::general);
    HotkeySettings& hotkeys = window.generalTab().hotkeys();
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow(); }, 10s)) << "the settings window never got the focus";
    hotkeys.edit(action);
    ShortcutRecordingSheet* sheet = hotkeys.sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return sheet->isActiveWindow(); }, 20s)) << "the sheet never got the focus";
    sheet->chooseGesture(gesture);
    for (const auto& [code, press] : strokes) ASSERT_TRUE(keys.post(code, press)) << code;
    ASSERT_TRUE(keys.sync());
    ASSERT_TRUE(pumpUntil([&] { return hotkeys.sheet() == nullptr; }, 15s))
        << "the sheet kept recording: " << sheet->error().value_or("no error");
    window.close();
    const auto listening = app->controller.hotkeys().suppressUntil;
    ASSERT_TRUE(pumpUntil([&] { return app->platform.scheduler().now() >= listening; }, 5s));
  }
  void recordHoldInSettings(ShortcutAction action, KeyCode key) {
    ASSERT_NO_FATAL_FAILURE(recordInSettings(action, KeyShortcut::Kind::modifierHold, {{key, true}, {key, false}}));
    EXPECT_EQ(app->services.preferences.assignments().shortcut(action), KeyShortcut::hold(key));
  }

  // The application's picker while it offers choices.
  static VoiceLaunchChoices* offeredChoices() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* picker = qobject_cast<VoiceLaunchChoices*>(window);
      if (picker != nullptr && picker->isVisible() && !picker->rows().isEmpty()) return picker;
    }
    return nullptr;
  }

  // Holds `key` (a launch key) while saying the sentence. A whole sentence only contains a name, so the
  // application offers it in its picker, where the user clicks `choice`. The session ends back at idle.
  void launchBySpeech(KeyCode key, VoiceLaunchMode mode, const std::string& choice,
                      const std::function<bool()>& done) {
    ASSERT_TRUE(keys.press(key));
    ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
    EXPECT_EQ(app->controller.launchMode(), mode);
    ASSERT_NO_FATAL_FAILURE(say(kSentence));
    ASSERT_TRUE(keys.release(key));
    if (!choice.empty()) {
      ASSERT_TRUE(pumpUntil([&] { return offeredChoices() != nullptr; }, 30s)) << "no picker; " << app->lastError();
      const QList<QWidget*> rows = offeredChoices()->rows();
      ASSERT_EQ(rows.size(), 1);
      EXPECT_EQ(rows[0]->accessibleName().toStdString(), choice);
      qobject_cast<QAbstractButton*>(rows[0])->click();
    }
    ASSERT_TRUE(pumpUntil([&] { return done() && app->controller.state() == State::idle; }, 30s)) << app->lastError();
  }

  TempDir xdg{"kvurl"};
  ScopedEnv env;
  fs::path opened = xdg / "opened-url";
};

TEST_F(VoiceLaunchEndToEnd, ASavedLinkNamedOnTheLinkKeyOpensInTheDefaultBrowser) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  requireService(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(), "xdg-open (xdg-utils)");
  registerURLHandler();
  ASSERT_NO_FATAL_FAILURE(startApplication());
  // The sentence ends in "garden", which the recognizer hears well.
  ASSERT_TRUE(app->services.links.save("garden", *WebAddress::parse("https://example.com/garden-plans"), std::nullopt));
  ASSERT_NO_FATAL_FAILURE(recordHoldInSettings(ShortcutAction::linkLaunch, keycode::rightControl));

  ASSERT_NO_FATAL_FAILURE(launchBySpeech(keycode::rightControl, VoiceLaunchMode::links, "garden", [&] { return fs::exists(opened); }));
  EXPECT_EQ(readFile(opened), "https://example.com/garden-plans\n");
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened)) << app->lastError();
}

TEST_F(VoiceLaunchEndToEnd, AnApplicationNamedOnTheAppKeyStartsFromItsDesktopEntry) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  registerURLHandler();
  const fs::path started = xdg / "started";
  const fs::path program = xdg / "bin" / "garden-planner";
  writeFile(program, "#!/bin/sh\necho started > \"" + started.string() + ".tmp\"\nmv \"" + started.string() +
                         ".tmp\" \"" + started.string() + "\"\n",
            true);
  writeFile(xdg / "data" / "applications" / "org.example.Garden.desktop",
            "[Desktop Entry]\nType=Application\nName=Garden\nExec=" + program.string() + "\n");
  ASSERT_NO_FATAL_FAILURE(startApplication());
  ASSERT_NO_FATAL_FAILURE(recordHoldInSettings(ShortcutAction::appLaunch, keycode::rightControl));

  ASSERT_NO_FATAL_FAILURE(launchBySpeech(keycode::rightControl, VoiceLaunchMode::apps, "Garden", [&] { return fs::exists(started); }));
  EXPECT_EQ(readFile(started), "started\n");
  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::agent);
}

TEST_F(VoiceLaunchEndToEnd, ADoubleTapOfRightAltRecordedInTheSettingsDictatesHandsFree) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  ASSERT_NO_FATAL_FAILURE(startApplication());
  // Hands-free starts elsewhere; the user moves it to right Alt in the settings window, then opens the
  // window to dictate into.
  ShortcutAssignments assignments = app->services.preferences.assignments();
  assignments.handsFree = KeyShortcut::doubleTapOf(keycode::leftControl);
  ASSERT_EQ(app->services.preferences.save(assignments), std::nullopt);
  const KeyCode alt = keycode::rightOption;
  ASSERT_NO_FATAL_FAILURE(recordInSettings(ShortcutAction::handsFree, KeyShortcut::Kind::doubleTap,
                                           {{alt, true}, {alt, false}, {alt, true}, {alt, false}}));
  ASSERT_EQ(app->services.preferences.assignments().handsFree, KeyShortcut::doubleTapOf(alt));
  PasteWindow target;
  ASSERT_TRUE(target.start(QStringLiteral("dictation target")));
  ASSERT_TRUE(desktop.waitForFront(target.pid()));

  ASSERT_TRUE(keys.doubleTap(alt));
  ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
  EXPECT_FALSE(app->controller.holdingKey());
  ASSERT_NO_FATAL_FAILURE(say(kSentence));
  EXPECT_EQ(app->controller.state(), State::recording) << "hands-free recording ended without a tap";
  ASSERT_TRUE(keys.doubleTap(alt));
  ASSERT_TRUE(pumpUntil([&] { return !fieldText(target).empty() && app->controller.state() == State::idle; }, 20s))
      << "the window shows \"" << fieldText(target) << "\", " << app->lastError();
  EXPECT_LT(wordErrorRate(kSentence, fieldText(target)), 0.25) << "typed \"" << fieldText(target) << "\"";
}

TEST_F(VoiceLaunchEndToEnd, ASearchSpokenOnTheSearchKeyOpensInTheDefaultBrowser) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  requireService(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(), "xdg-open (xdg-utils)");
  registerURLHandler();
  ASSERT_NO_FATAL_FAILURE(startApplication());
  ASSERT_NO_FATAL_FAILURE(recordHoldInSettings(ShortcutAction::webSearch, keycode::rightControl));

  ASSERT_NO_FATAL_FAILURE(launchBySpeech(keycode::rightControl, VoiceLaunchMode::search, "", [&] { return fs::exists(opened); }));
  const std::string url = readFile(opened);
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened)) << app->lastError();

  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::agent);
  EXPECT_EQ(entries[0].note, localized("Web検索"));
  // The handler got exactly the address that was recorded, and it searches for what was said.
  EXPECT_EQ(url, entries[0].text + "\n");
  const QUrl address(QString::fromStdString(entries[0].text));
  EXPECT_EQ(address.scheme(), QStringLiteral("https"));
  EXPECT_EQ(address.path(), QStringLiteral("/search"));
  const std::string words = QUrlQuery(address).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toStdString();
  EXPECT_EQ(words, entries[0].heard);
  EXPECT_LT(wordErrorRate(kSentence, words), 0.25) << "searched for \"" << words << "\"";
}

}  // namespace
}  // namespace koravo::test
