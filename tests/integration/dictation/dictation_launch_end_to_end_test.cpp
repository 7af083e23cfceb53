// Voice launch from the product on the headless desktop: the user holds the web-search key and speaks;
// the words the recognizer timed become a search address that reaches the default browser, here a
// script registered as the URL handler in a private XDG configuration.
#include "tests/integration/dictation/dictation_desktop.h"
#include "tests/support/file_contents.h"

#include "KoravoCore/i18n/strings.h"
#include "tests/support/scoped_env.h"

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
  // A browser stand-in that writes down the address it was started with.
  void registerURLHandler() {
    env.set("XDG_CONFIG_HOME", (xdg / "config").string());
    env.set("XDG_DATA_HOME", (xdg / "data").string());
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

  TempDir xdg{"kvurl"};
  ScopedEnv env;
  fs::path opened = xdg / "opened-url";
};

TEST_F(VoiceLaunchEndToEnd, ASearchSpokenOnTheSearchKeyOpensInTheDefaultBrowser) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  requireService(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(), "xdg-open (xdg-utils)");
  registerURLHandler();
  ASSERT_NO_FATAL_FAILURE(startApplication());
  ShortcutAssignments assignments = app->services.preferences.assignments();
  assignments.webSearch = KeyShortcut::hold(keycode::rightControl);
  ASSERT_EQ(app->services.preferences.save(assignments), std::nullopt);
  const auto listening = app->controller.hotkeys().suppressUntil;
  ASSERT_TRUE(pumpUntil([&] { return app->platform.scheduler().now() >= listening; }, 5s));

  ASSERT_TRUE(keys.press(keycode::rightControl));
  ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
  EXPECT_EQ(app->controller.launchMode(), VoiceLaunchMode::search);
  ASSERT_NO_FATAL_FAILURE(say(kSentence));
  ASSERT_TRUE(keys.release(keycode::rightControl));

  ASSERT_TRUE(pumpUntil([&] { return fs::exists(opened) && app->controller.state() == State::idle; }, 30s))
      << app->lastError();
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
