// The application's own windows on the headless desktop under openbox alone, without a compositing manager: what the X
// server really shows of them, read back from its screen. A window that asks for see-through pixels shows black there,
// and a floating panel's window must not cover more than the panel itself.
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "platform/fake/scripted_speech_engine.h"
#include "platform/linux/x11/x11_desktop_compositing.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/history/history_row.h"
#include "ui/history/history_window.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/hud_view.h"
#include "ui/onboarding/onboarding_content.h"
#include "ui/settings/hotkey_settings.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/shortcut_recording_sheet.h"

#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;

// Puts the settings sheet, the HUD panel, the onboarding content and the history window on a real
// X screen and checks the pixels that come back, or the spacing of what is laid out. The checks
// start from one screen grab in global coordinates, which is measured for black or compared with a
// widget's own rendering. Mapping and painting happen asynchronously, so a test first waits for a
// window to be exposed or drawn and only then measures it. The fixture decides beforehand whether
// a body runs in this process at all.
QImage screenArea(const QRect& area) {
  return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// The share of the image's pixels that are pure black.
double blackShare(const QImage& image) {
  // An empty or failed grab counts as wholly black, so it fails the tests' upper limits instead of
  // passing them, and the division below never meets a zero size.
  if (image.isNull() || image.width() == 0 || image.height() == 0) return 1.0;
  long black = 0;
  for (int y = 0; y < image.height(); ++y) {
    // The mask drops the alpha byte: 0xFF000000 counts as black, 0xFF010000 does not.
    for (int x = 0; x < image.width(); ++x) black += (image.pixel(x, y) & 0xFFFFFFU) == 0 ? 1 : 0;
  }
  return static_cast<double>(black) / (static_cast<double>(image.width()) * image.height());
}

void saveScreen(const QRect& area, const std::string& name) {
  const auto folder = test::artifactDirectory() / "compositing";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(screenArea(area).save(QString::fromStdString((folder / (name + ".png")).string()))) << name;
}

// The native handle is null until Qt creates the window, so it is looked up afresh on each poll.
bool exposed(QWidget& window) {
  return test::pumpUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }, 5s);
}

// Waits for the X server to show what the window draws: its own rendering, read back from the screen.
bool showsItsDrawing(QWidget& window) {
  if (!exposed(window)) return false;
  return test::pumpUntil(
      [&] {
        // Both images go to RGB32 so that equal colours compare as equal pixel values, whatever
        // format each grab came in.
        const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // geometry() leaves out the window manager's frame, as grab() does, so the two images
        // cover the same area.
        const QImage shown = screenArea(window.geometry()).convertToFormat(QImage::Format_RGB32);
        // Unequal sizes count as not shown yet; this also keeps the loops below within both
        // images.
        if (drawn.size() != shown.size()) return false;
        long same = 0;
        for (int y = 0; y < drawn.height(); ++y) {
          for (int x = 0; x < drawn.width(); ++x) same += drawn.pixel(x, y) == shown.pixel(x, y) ? 1 : 0;
        }
        // At least 98 in 100 pixels must match: a 100 x 100 window needs 9800 and may differ in
        // 200. Multiplying before dividing keeps the integer arithmetic from rounding the share
        // down to zero.
        return same >= static_cast<long>(drawn.width()) * drawn.height() * 98 / 100;
      },
      10s);
}

class WindowsWithoutCompositor : public testing::Test {
 protected:
  void SetUp() override {
    // Returning from SetUp does not stop the test body, so the flag tells each body to return as
    // well. GTEST_SKIP needs no flag, since a skip in SetUp keeps the body from running.
    if (test::ranInXcbChild()) {
      reported = true;
      return;
    }
    requireService(desktop.hasWindowManager(), "window manager on the test display (run under scripts/test-env)");
    if (compositing.isCompositing()) GTEST_SKIP() << "a compositing manager runs on this display";
  }

  bool reported = false;
  test::HeadlessDesktop desktop;
  X11DesktopCompositing compositing;
};

TEST_F(WindowsWithoutCompositor, theShortcutRecorderSheetShowsItsControls) {
  if (reported) return;
  test::SettingsFixture f;
  // The window is built from parts of the fixture, which is declared first and so outlives it.
  SettingsWindow window(SettingsWindow::Services{f.tabs, f.general(), f.input()},
                        [](SettingsTab, QWidget*) -> QWidget* { return nullptr; });
  window.show();
  ASSERT_TRUE(exposed(window));
  HotkeySettings* section = window.findChild<HotkeySettings*>();
  ASSERT_NE(section, nullptr);
  // The sheet is fetched only after editing has begun, and checked for null before use.
  section->edit(ShortcutAction::handsFree);
  ShortcutRecordingSheet* sheet = section->sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(showsItsDrawing(*sheet));
  // Matching its own rendering would not reveal a sheet that draws itself black, so black is also
  // held under one percent.
  EXPECT_LT(blackShare(screenArea(sheet->geometry())), 0.01);
  saveScreen(sheet->frameGeometry().adjusted(-20, -20, 20, 20), "openbox-shortcut-sheet");
}

TEST_F(WindowsWithoutCompositor, theHUDLeavesTheWindowsBelowItAlone) {
  if (reported) return;
  const QColor colour(40, 160, 200);
  // Mapped without the window manager, which the test before may still be shutting down.
  QWidget below(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  below.setAutoFillBackground(true);
  QPalette palette = below.palette();
  palette.setColor(QPalette::Window, colour);
  below.setPalette(palette);
  below.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(40, 40, -40, -40));
  below.show();
  ASSERT_TRUE(showsItsDrawing(below));

  test::ManualScheduler scheduler;
  HUDPanel panel(scheduler, compositing);
  HUDPresentation listening;
  listening.icon = Icon::mic;
  listening.trailing = HUDPresentation::Trailing::bars;
  auto* capsule = new HUDView(scheduler);
  capsule->setPresentation(listening);
  panel.show(capsule);
  HUDWindow* window = panel.window();
  ASSERT_TRUE(exposed(*window));
  // Within the HUD window's bounds but outside its shape, the window below shows, whatever the HUD holds.
  auto coveredAround = [&] {
    // Geometry is in screen coordinates while the mask is in the window's own, so x and y index
    // the mask and the grab directly and need the window's top left added for the window below.
    const QRect area = window->geometry();
    const QImage shown = screenArea(area);
    const QRegion shape = window->mask();
    int covered = 0;
    // Every fifth pixel each way is sampled, one in 25: a 420 x 360 area takes 84 x 72 = 6048
    // looks instead of 151200.
    for (int y = 0; y < area.height(); y += 5) {
      for (int x = 0; x < area.width(); x += 5) {
        // Skips points that belong to the panel and points beyond the lower window, where its
        // colour cannot be expected.
        if (shape.contains(QPoint(x, y)) || !below.geometry().contains(area.topLeft() + QPoint(x, y))) continue;
        if (shown.pixelColor(x, y) != colour) ++covered;
      }
    }
    return covered;
  };
  // Once the window shows its content: the middle of the content is drawn, neither the window below nor black.
  auto belowShowsAround = [&](const std::string& step) {
    const auto contentDrawn = [&] {
      const QRect content = window->content()->geometry().translated(window->geometry().topLeft());
      const QColor middle = screenArea(QRect(content.center(), QSize(1, 1))).pixelColor(0, 0);
      // The mask must already match the current content; otherwise the count could run against the
      // shape of the content shown before.
      return window->mask() == window->contentShape() && middle != colour && middle != QColor(Qt::black);
    };
    EXPECT_TRUE(test::pumpUntil(contentDrawn, 5s)) << step;
    const bool shows = test::pumpUntil([&] { return coveredAround() == 0; }, 5s);
    saveScreen(window->geometry().adjusted(-20, -20, 20, 20), "openbox-hud-" + step);
    // After a timeout the points are counted again, so the failure message can give a number.
    return shows ? 0 : coveredAround();
  };
  EXPECT_EQ(belowShowsAround("capsule"), 0);
  // Swapping the capsule for a card and back makes the window's cut follow its content in both
  // directions.
  auto* card = new QFrame;
  card->setAutoFillBackground(true);
  card->setFixedSize(420, 360);
  panel.show(card);
  EXPECT_EQ(belowShowsAround("card"), 0);
  auto* again = new HUDView(scheduler);
  again->setPresentation(listening);
  panel.show(again);
  EXPECT_EQ(belowShowsAround("capsule-again"), 0);
  panel.hide();
  // The panel runs on the manual scheduler, so the test itself moves the time on after hiding it.
  scheduler.advance(1s);
  // Comparing with exactly 0 works because zero black pixels divide to exactly 0.0; a failed grab
  // gives 1.0 and keeps the wait going.
  EXPECT_TRUE(test::pumpUntil([&] { return blackShare(screenArea(below.geometry())) == 0; }, 5s));
}

TEST_F(WindowsWithoutCompositor, theGuideSidebarNoteKeepsItsLastCharactersWithTheRest) {
  if (reported) return;
  OnboardingContent content({});
  content.setValues({});
  content.show();
  ASSERT_TRUE(showsItsDrawing(content));
  auto* note = content.findChild<QLabel*>("onboarding.sidebar.note");
  ASSERT_NE(note, nullptr);
  for (const QString& paragraph : note->text().split(QLatin1Char('\n'))) {
    // A QTextLayout holds a single paragraph, hence the split at line breaks.
    QTextLayout layout(paragraph, note->font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Setting the width is what fills the line with text, so it must come before the length is
      // read and before the next line is created.
      line.setLineWidth(note->contentsRect().width());
      // Lines of one or two characters fail, such as a last word's ending wrapped onto a line of
      // its own.
      EXPECT_GT(line.textLength(), 2) << paragraph.mid(line.textStart()).toStdString();
    }
    layout.endLayout();
  }
  saveScreen(content.geometry(), "openbox-guide");
}

// The gap between the last text of each row and the first text of the next.
std::vector<int> gapsBetweenRows(HistoryWindow& window) {
  std::vector<int> gaps;
  // Stays -1 until a row has been measured, so the first row adds no gap and n measured rows give
  // n - 1.
  int lastBottom = -1;
  for (const HistoryRow& row : window.rows()) {
    const auto geometry = window.rowGeometry(row.entry().id);
    // A row without geometry is passed over, and the next gap then runs from the row before it.
    if (!geometry) continue;
    const QRect texts = geometry->texts();
    // QRect::bottom() is the last row of pixels inside: texts at top 10 and 20 high end at 29, so
    // a next top of 45 gives 16.
    if (lastBottom >= 0) gaps.push_back(texts.top() - lastBottom);
    lastBottom = texts.bottom();
  }
  return gaps;
}

TEST_F(WindowsWithoutCompositor, theHistoryUndoRowStandsAsFarFromTheNextRowAsAnyOther) {
  if (reported) return;
  test::TempDir dir{"hwx"};
  test::ManualScheduler scheduler;
  const WallTime now = std::chrono::system_clock::now();
  // The scheduler gets the same instant the entries are dated from, so they are one, two and three
  // minutes old by its clock.
  scheduler.setWallTime(now);
  HistoryEntry first = test::entryAt(now - std::chrono::minutes(1), "Meeting notes for Friday");
  first.app = "Slack";
  HistoryEntry undone = test::entryAt(now - std::chrono::minutes(2), "", HistoryEntry::Kind::undone);
  undone.app = "Slack";
  undone.original = "会議は三時からです";
  HistoryEntry last = test::entryAt(now - std::chrono::minutes(3), "ご確認をお願いいたします。");
  last.app = "Mail";
  const auto folder = dir.path() / "history";
  std::filesystem::create_directories(folder / "audio");
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // complete before the store is opened on the folder.
  std::ofstream(folder / "entries.json") << encodeHistoryEntries({first, undone, last});
  SharedHistoryStore store(folder, scheduler);
  SpeechRecognitionAccess access;
  test::ScriptedSpeechEngine engine;
  test::MemorySecretStore secrets;
  HistoryWindow window(HistoryWindow::Services{
      store, access, {engine, scheduler, secrets, QUrl("http://127.0.0.1:9/v1/audio/transcriptions")},
      [] { return std::string("en-US"); }, [] { return SpeechProvider::apple; }, [] {}, "ja_JP", "Asia/Tokyo"});
  window.show();
  ASSERT_TRUE(showsItsDrawing(window));
  const auto gaps = gapsBetweenRows(window);
  // Three rows must yield two gaps; the assertion also guards the indexing below.
  ASSERT_EQ(gaps.size(), 2U);
  EXPECT_NEAR(gaps[0], gaps[1], 1) << "after a text row " << gaps[0] << ", after the undo row " << gaps[1];
  // Equal gaps alone would also pass if every row were cramped, so a minimum is required too.
  EXPECT_GE(gaps[1], 12);
  saveScreen(window.geometry(), "openbox-history");
}

}  // namespace
}  // namespace koravo
