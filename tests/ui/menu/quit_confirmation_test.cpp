// The question a quit puts while settings changes are not on disk, as the user sees it: in the display
// language, naming the folder, with keeping the application running as what every careless key does.
#include "ui/menu/quit_confirmation.h"

#include "KoravoCore/i18n/strings.h"
#include "tests/support/screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace koravo {
namespace {

// Every label's text, joined: what the user reads.
std::string textsOf(const QWidget& box) {
  std::string texts;
  for (const QLabel* label : box.findChildren<QLabel*>()) {
    // Hidden labels and labels without text are left out. The box has to be shown first, because
    // Qt reports the children of a hidden window as not visible and the result would be empty.
    if (label->isVisible() && !label->text().isEmpty()) texts += label->text().toStdString() + "\n";
  }
  return texts;
}

class QuitConfirmationTest : public testing::Test {
 protected:
  // The first test ends in English, and the language would otherwise carry over into later tests.
  void TearDown() override { setCurrentDisplayLanguage(DisplayLanguage::Japanese); }
};

TEST_F(QuitConfirmationTest, itAsksInTheDisplayLanguageNamingTheFolder) {
  struct Case {
    const char* name;
    DisplayLanguage language;
    std::string question;
    std::string detail;
    std::string quit;
    std::string keep;
  };
  const std::string folder = "/media/share/.config/koravo-voice";
  const Case cases[] = {
      {"ja", DisplayLanguage::Japanese, "設定の変更が保存されていません。終了しますか？",
       "設定フォルダに書き込めないため、保存されていない変更があります: " + folder + "\n今終了すると、その変更は失われます。",
       "それでも終了", "終了しない"},
      {"en", DisplayLanguage::English, "Your settings changes are not saved. Quit anyway?",
       "Some changes are not saved because the settings folder cannot be written: " + folder + "\nQuitting now loses them.",
       "Quit Anyway", "Keep Running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    // A new box for each case, built after the language is set, so its texts come out in that
    // language.
    QuitConfirmation box(folder);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.windowTitle().toStdString(), c.question);
    // Compares everything the box shows, so a further visible text or a swapped order fails too.
    EXPECT_EQ(textsOf(box), c.question + "\n" + c.detail + "\n");
    EXPECT_EQ(box.quitButton()->text().toStdString(), c.quit);
    EXPECT_EQ(box.keepRunningButton()->text().toStdString(), c.keep);
    EXPECT_TRUE(box.quitButton()->isEnabled());
    EXPECT_TRUE(box.keepRunningButton()->isEnabled());
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    // Whole on the screen, and wide enough for the question in its title bar.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(box.frameGeometry())) << box.frameGeometry().x() << "," << box.frameGeometry().y();
    EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance(box.windowTitle()));
    EXPECT_TRUE(box.quitButton()->isVisible());
    EXPECT_TRUE(box.keepRunningButton()->isVisible());
    EXPECT_FALSE(box.quitButton()->geometry().intersects(box.keepRunningButton()->geometry()));
    test::saveScreenshot(box, "menu", std::string("quit-confirmation-") + c.name);
  }
}

// Each case opens a new box, acts on it once and counts the quit signal: one for a click on the
// quit button, none for the rest. The box has to close either way, so no key leaves the question
// standing.
TEST_F(QuitConfirmationTest, everyKeyButAChoiceOfQuitKeepsTheApplicationRunning) {
  struct Case {
    const char* name;
    std::function<void(QuitConfirmation&)> act;
    bool quits;
  };
  // A key as the focused button (or the box) gets it.
  const auto press = [](Qt::Key key) {
    return [key](QuitConfirmation& box) {
      // Looked up when the case runs, since no box exists yet while the table is being built.
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused ? focused : &box, key);
    };
  };
  const Case cases[] = {
      {"Return", press(Qt::Key_Return), false},
      {"Esc", press(Qt::Key_Escape), false},
      {"Space on the button in focus", press(Qt::Key_Space), false},
      {"the window closed", [](QuitConfirmation& box) { box.close(); }, false},
      {"keep running clicked", [](QuitConfirmation& box) { box.keepRunningButton()->click(); }, false},
      {"quit anyway clicked", [](QuitConfirmation& box) { box.quitButton()->click(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuitConfirmation box("/media/share/.config/koravo-voice");
    // Attached before the box is shown, so an early signal would be counted as well.
    QSignalSpy quit(&box, &QuitConfirmation::quitChosen);
    box.show();
    box.activateWindow();
    // Focus is settled only once the window is active; keys sent earlier could miss the button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    // This focus is what makes Space harmless, as Space presses whichever button has it.
    EXPECT_EQ(QApplication::focusWidget(), box.keepRunningButton());
    c.act(box);
    // An exact count: a quit reported twice fails just like one that is missing.
    EXPECT_EQ(quit.count(), c.quits ? 1 : 0);
    EXPECT_FALSE(box.isVisible()) << "the question stays up";
  }
}

}  // namespace
}  // namespace koravo
