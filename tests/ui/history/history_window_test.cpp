/*
 * Drives a history window over real files in a temporary folder, with a hand-moved clock and a
 * scripted speech engine, and checks what it shows, draws and does. The fixture writes the history
 * first, then opens a store on it and a window on that store. Tests act through pointer events
 * sent to the list's viewport, through the window's own calls, or through the store as another
 * part of the application would. They then compare the window's rows, the view's layout, the
 * clipboard, the files and the owner of the speech recognizer. Pending events are processed before
 * layout is compared, and a row fetched earlier does not follow later changes.
 */
#include "ui/history/history_window.h"

#include "KoravoCore/history/history_store.h"
#include "app/history/history_player.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "platform/fake/scripted_speech_engine.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/painted_text.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/history/history_list_model.h"
#include "ui/history/history_retranscription_sheet.h"
#include "ui/history/history_row.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <fstream>

namespace koravo {
namespace {

using namespace std::chrono;
using Kind = HistoryEntry::Kind;
using Owner = SpeechRecognitionAccess::Owner;
using Button = HistoryRow::Button;

// The instant of a Tokyo wall-clock time. Tokyo is nine hours ahead of UTC all year, so 9 is taken
// off the hour; a negative result simply reaches into the day before: 8:05 on December 16 becomes
// minus one hour plus five minutes, 23:05 UTC on December 15.
WallTime tokyo(int year, unsigned month, unsigned day, int hour, int minute = 0) {
  return sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}} +
         hours{hour - 9} + minutes{minute};
}

// Events are processed first so that pending layout and painting are in the picture. A picture
// that cannot be saved fails the test without stopping it.
void shot(QWidget& view, const std::string& name) {
  QCoreApplication::processEvents();
  EXPECT_FALSE(test::saveScreenshot(view, "history", name).empty()) << name;
}

// The texts of the entries alone, without the day titles that laidOutTexts includes.
std::vector<std::string> rowTexts(const HistoryWindow& window) {
  std::vector<std::string> out;
  for (const HistoryRow& row : window.rows()) out.push_back(row.entry().text);
  return out;
}

// What the list view lays out, top to bottom: each model row's text where the view puts it, checked to
// follow the one above without a gap or an overlap.
std::vector<std::string> laidOutTexts(const HistoryWindow& window) {
  std::vector<std::string> out;
  const QListView& list = *window.list();
  // QRect::bottom() is the last line inside the rectangle, so the next row has to start at bottom
  // + 1. The first row has nothing above it and is not held to this.
  int bottom = -1;
  for (int row = 0; row < list.model()->rowCount(); ++row) {
    const QModelIndex index = list.model()->index(row, 0);
    const QRect rect = list.visualRect(index);
    EXPECT_GT(rect.height(), 0) << row;
    if (row > 0) {
      EXPECT_EQ(rect.top(), bottom + 1) << "row " << row << " does not follow the one above";
    }
    bottom = rect.bottom();
    out.push_back(index.data().toString().toStdString());
  }
  return out;
}

// A history file of several days written the way the store writes it, with audio for two entries, read by
// the window's store as the application would find it.
class HistoryWindowTest : public ::testing::Test {
 protected:
  HistoryWindowTest() {
    // The clock is set before anything is opened: it makes December 16 today and December 15
    // yesterday, which the expected day titles rely on.
    scheduler.setWallTime(tokyo(2026, 12, 16, 10));
    HistoryEntry meeting = test::entryAt(tokyo(2026, 12, 16, 9, 30), "Meeting notes for Friday");
    meeting.app = "Slack";
    meeting.hasAudio = true;
    HistoryEntry japanese = test::entryAt(tokyo(2026, 12, 16, 8, 5), "会議は三時からです");
    japanese.heard = "会議は3時からです";
    japanese.hasAudio = true;
    HistoryEntry edit = test::entryAt(tokyo(2026, 12, 15, 18), "ご確認をお願いいたします。", Kind::edit);
    edit.heard = "丁寧にして";
    edit.original = "確認して";
    HistoryEntry failed = test::entryAt(tokyo(2026, 12, 10, 12), "送れなかった文", Kind::failed);
    failed.original = "元の文章";
    failed.stage = HistoryEntry::Stage::insertion;
    failed.note = "入れる先のアプリが見つかりません";
    HistoryEntry cancelled = test::entryAt(tokyo(2026, 12, 10, 11), "捨てた文", Kind::cancelled);
    // Newest first, the order the tests expect on the screen. Tests refer to this list by
    // position: entries[0] is the English dictation and entries[1] the Japanese one, the two that
    // have audio.
    entries = {meeting, japanese, edit, failed, cancelled};
    const auto folder = dir / "history";
    std::filesystem::create_directories(folder / "audio");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a store opens the folder.
    std::ofstream(folder / "entries.json") << encodeHistoryEntries(entries);
    for (const HistoryEntry* e : {&meeting, &japanese}) {
      // A separate store encodes the samples and chooses the file name from the entry's id.
      // Copying the file under that same name lets the window's store find it, while the scratch
      // store's own list stays out of the history under test.
      HistoryStore scratch(dir / "scratch", scheduler);
      scratch.record(*e, test::floatSamples(1600));
      std::filesystem::copy_file(scratch.audioPath(e->id), folder / "audio" / scratch.audioPath(e->id).filename());
    }
    // Opened after the entries and the audio are in place, and before the window, which is given a
    // reference to it.
    store = std::make_unique<SharedHistoryStore>(folder, scheduler);
    window = openWindow();
  }

  // A window over the fixture's store, shown.
  std::unique_ptr<HistoryWindow> openWindow() {
    // The language and the recognizer come from callbacks, as settings would supply them, and the
    // local recognizer is the default. The locale and time zone are fixed, so day titles and times
    // do not depend on the machine running the test. The last callback counts how often the edit
    // settings are asked for.
    auto opened = std::make_unique<HistoryWindow>(HistoryWindow::Services{
        *store, access, {engine, scheduler, secrets, QUrl("http://127.0.0.1:9/v1/audio/transcriptions")},
        [] { return std::string("en-US"); }, [] { return SpeechProvider::apple; }, [this] { ++editSettingsOpened; },
        "ja_JP", "Asia/Tokyo"});
    opened->show();
    QCoreApplication::processEvents();
    return opened;
  }

  // The entry's row as the window shows it now.
  HistoryRow rowFor(const std::string& text) {
    // Returns a copy, so hover, copied and enabled states are those of the moment of the call; a
    // test that changes one of them has to fetch the row again. With equal texts the first row
    // wins. When none matches, the failure is recorded and a blank row lets the test run on.
    for (const HistoryRow& row : window->rows()) {
      if (row.entry().text == text) return row;
    }
    ADD_FAILURE() << "no row " << text;
    return HistoryRow({}, {});
  }
  // Where the entry's button or link is drawn in the list, scrolled into view.
  QPoint pointOf(const std::string& text, std::optional<Button> button) {
    // No button means the link to the edit settings. The geometry is in viewport coordinates and
    // the lookup may scroll the list, so the point has to be taken right before it is used and not
    // kept across another lookup.
    const auto geometry = window->rowGeometry(rowFor(text).entry().id);
    if (!geometry) return {};
    if (!button) return geometry->link.center();
    for (const auto& [shown, box] : geometry->buttons) {
      if (shown == *button) return box.center();
    }
    ADD_FAILURE() << "no button on " << text;
    return {};
  }
  void pointAt(const QPoint& point) {
    // Sent straight to the viewport without moving the real pointer. sendEvent returns after the
    // event has been handled, so the hover state can be read at once.
    QMouseEvent move(QEvent::MouseMove, point, window->list()->viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(window->list()->viewport(), &move);
  }
  // As a user clicks: the pointer comes over the row first.
  void click(const std::string& text, std::optional<Button> button) {
    // The point is found before the pointer arrives, and one point serves both events, so the row
    // that is hovered is also the row that is clicked.
    const QPoint point = pointOf(text, button);
    pointAt(point);
    QTest::mouseClick(window->list()->viewport(), Qt::LeftButton, {}, point);
  }

  // Members are destroyed in reverse order. The window, declared last, goes first, while the
  // store, recognizer access, engine, secrets and clock it was given still exist; the folder goes
  // after all of them. A new member that the window uses belongs above it.
  test::TempDir dir{"hw"};
  test::ManualScheduler scheduler;
  std::vector<HistoryEntry> entries;
  std::unique_ptr<SharedHistoryStore> store;
  SpeechRecognitionAccess access;
  test::ScriptedSpeechEngine engine;
  test::MemorySecretStore secrets;
  int editSettingsOpened = 0;
  std::unique_ptr<HistoryWindow> window;
};

// Checks the window as it opens: its texts and size, the grouping by day, the buttons that go with
// saved audio or its absence, and the geometry within a row.
TEST_F(HistoryWindowTest, ShowsTheHistoryByDayNewestFirst) {
  EXPECT_EQ(window->windowTitle(), "履歴");
  EXPECT_EQ(window->width(), 560);
  EXPECT_EQ(window->minimumSize(), QSize(460, 360));
  EXPECT_EQ(window->content(), HistoryWindow::Content::list);
  EXPECT_EQ(window->sectionTitles(), (QStringList{"今日", "昨日", "12月10日(木)"}));
  EXPECT_EQ(rowTexts(*window), (std::vector<std::string>{"Meeting notes for Friday", "会議は三時からです", "ご確認をお願いいたします。",
                                                         "送れなかった文", "捨てた文"}));
  EXPECT_EQ(window->searchField()->placeholderText(), "履歴を検索");
  EXPECT_TRUE(window->clearAllButton()->isEnabled());
  EXPECT_EQ(window->clearAllButton()->toolTip(), "履歴と音声をすべて消す");

  // Three day titles and five entries make eight rows in the view, each title directly above its
  // own entries.
  EXPECT_EQ(laidOutTexts(*window), (std::vector<std::string>{"今日", "Meeting notes for Friday", "会議は三時からです", "昨日",
                                                             "ご確認をお願いいたします。", "12月10日(木)", "送れなかった文", "捨てた文"}));

  const HistoryRow meeting = rowFor("Meeting notes for Friday");
  EXPECT_EQ(meeting.timeText(), "9:30");
  EXPECT_EQ(meeting.entry().app, "Slack");
  // Stops the test when there is no play button, because the next line reads through the result.
  ASSERT_TRUE(meeting.button(Button::play)) << "saved audio can be played";
  EXPECT_EQ(meeting.button(Button::play)->toolTip, "音声を聞く");
  EXPECT_TRUE(meeting.button(Button::retranscribe)->enabled);
  const HistoryRow cancelled = rowFor("捨てた文");
  // Without audio the two buttons differ: play is left out altogether, while re-transcription
  // stays in place, disabled, with the reason as its tooltip.
  EXPECT_FALSE(cancelled.button(Button::play));
  EXPECT_FALSE(cancelled.button(Button::retranscribe)->enabled);
  EXPECT_EQ(cancelled.button(Button::retranscribe)->toolTip, "音声が保存されていません");
  EXPECT_EQ(cancelled.button(Button::retranscribe)->accessibleName, "再書き起こし");

  // The tooltip of the button under the pointer.
  const QPoint retranscribe = pointOf("捨てた文", Button::retranscribe);
  // The help event is sent directly instead of resting the pointer until a tooltip appears.
  // QToolTip holds one text for the whole application, so it is hidden again afterwards and stays
  // out of the later screenshot.
  QHelpEvent help(QEvent::ToolTip, retranscribe, window->list()->viewport()->mapToGlobal(retranscribe));
  QApplication::sendEvent(window->list()->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), "音声が保存されていません");
  QToolTip::hideText();

  // Every part of a row lies within the list, the texts left of the buttons.
  const auto geometry = window->rowGeometry(meeting.entry().id);
  ASSERT_TRUE(geometry);
  EXPECT_TRUE(window->list()->viewport()->rect().contains(geometry->section));
  EXPECT_TRUE(geometry->section.contains(geometry->texts()));
  // The first button in the list is taken as the left edge of the group; the text has to end
  // before it.
  EXPECT_LT(geometry->text.right(), geometry->buttons.front().second.left());
  shot(*window, "window-list");
}

TEST_F(HistoryWindowTest, TheFirstShowPutsTheWholeWindowOnTheScreenAndLaterShowsKeepTheUsersPlace) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Taller than the window's 640 px, with room for a title bar: the size stays; a lower screen shrinks it.
  EXPECT_EQ(window->height(), std::min(640, area.height() - 48));
  EXPECT_TRUE(area.contains(window->frameGeometry())) << "on " << area.height() << " px";
  EXPECT_GE(window->y() - area.top(), 24) << "room above for the window manager's title bar";

  // Hiding and showing again must not repeat the placement of the first show, or a window the user
  // has moved would jump back.
  window->hide();
  window->move(area.topLeft() + QPoint(5, 30));
  window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->pos(), area.topLeft() + QPoint(5, 30));
}

// Each case replaces the previous query in the same window and is checked without processing
// events, so filtering has to be finished when setText returns. Together the cases show which
// fields are searched: the text, the heard words, the application and the original text, but not
// the note.
TEST_F(HistoryWindowTest, SearchFoldsLetterCaseAndSaysWhenNothingMatches) {
  const struct {
    const char* typed;
    std::vector<std::string> found;
  } cases[] = {
      {"meeting", {"Meeting notes for Friday"}},
      {"会議", {"会議は三時からです"}},
      {"3時", {"会議は三時からです"}},  // the heard words are searched too
      {"slack", {"Meeting notes for Friday"}},
      {"元の文章", {"送れなかった文"}},
      {"見つかりません", {}},  // a failure's reason is its note, which is not searched
      {"ｍｅｅｔｉｎｇ", {}},  // full-width letters are not folded
      {" \u3000\t", {"Meeting notes for Friday", "会議は三時からです", "ご確認をお願いいたします。", "送れなかった文", "捨てた文"}},
  };
  for (const auto& c : cases) {
    window->searchField()->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(rowTexts(*window), c.found) << c.typed;
    // An empty result switches the window from the list to its no-results page. The blank query,
    // made of a space, a full-width space and a tab, counts as no query and shows all five
    // entries.
    EXPECT_EQ(window->content(), c.found.empty() ? HistoryWindow::Content::noResults : HistoryWindow::Content::list);
  }
  window->setQuery("会議");
  shot(*window, "window-search");
  // The trailing space is deliberate: the title has to quote the query untrimmed.
  window->setQuery("ｍｅｅｔｉｎｇ ");
  EXPECT_EQ(window->noResultsTitle()->text(), "「ｍｅｅｔｉｎｇ 」に一致する結果はありません") << "the query as typed";
  shot(*window, "window-no-results");
}

// Checks the badge, the failure stage and the labelled details for each kind of entry, then what
// changes in a row while the pointer is over it.
TEST_F(HistoryWindowTest, RowsShowTheirKindWithLabelledDetails) {
  const HistoryRow edit = rowFor("ご確認をお願いいたします。");
  EXPECT_EQ(edit.badge(), "書き換え");
  EXPECT_EQ(edit.details(), (std::vector<HistoryRow::Detail>{{"指示", "丁寧にして"}, {"元の文", "確認して"}}));

  const HistoryRow failed = rowFor("送れなかった文");
  EXPECT_EQ(failed.badge(), "失敗");
  EXPECT_EQ(failed.failureStage(), "入力欄への反映");
  // Without a button the helper clicks the link. The counter is never set back, so the second
  // click further down expects 2.
  click("送れなかった文", std::nullopt);
  EXPECT_EQ(editSettingsOpened, 1) << "the link opens the edit settings";
  EXPECT_EQ(failed.details(),
            (std::vector<HistoryRow::Detail>{{"指示", "送れなかった文"}, {"理由", "入れる先のアプリが見つかりません"}}));

  const HistoryRow japanese = rowFor("会議は三時からです");
  // A plain dictation has neither a badge nor a failure stage; its heard words get a line here,
  // where they differ from the text.
  EXPECT_EQ(japanese.badge(), std::nullopt);
  EXPECT_EQ(japanese.failureStage(), std::nullopt);
  EXPECT_EQ(japanese.details(), (std::vector<HistoryRow::Detail>{{"聞き取り", "会議は3時からです"}}));

  // Kinds the file does not hold, by the row's own rules.
  HistoryEntry agent = test::entryAt(scheduler.wallNow(), "done", Kind::agent);
  // The static forms of badge and details take an entry alone, so these kinds need neither a store
  // nor a window. An agent entry with nothing heard has no details, whereas the edit below keeps
  // its instruction line even when that is empty.
  agent.heard = "";
  EXPECT_EQ(HistoryRow::badge(agent), "agent");
  EXPECT_TRUE(HistoryRow::details(agent).empty());
  HistoryEntry undone = test::entryAt(scheduler.wallNow(), "", Kind::undone);
  undone.original = "taken back";
  EXPECT_EQ(HistoryRow::badge(undone), "取り消し");
  EXPECT_EQ(HistoryRow::details(undone), (std::vector<HistoryRow::Detail>{{"取り消した文", "taken back"}}));
  HistoryEntry failedPlain = test::entryAt(scheduler.wallNow(), "x", Kind::failed);
  failedPlain.heard = "heard";
  failedPlain.stage = HistoryEntry::Stage::recognition;
  // The label depends on the failure: this one, at recognition and without an original text, calls
  // the words 聞き取り, while the failed edit above, which has an original text, calls them 指示.
  EXPECT_EQ(HistoryRow::details(failedPlain), (std::vector<HistoryRow::Detail>{{"聞き取り", "heard"}}));
  HistoryEntry editEmpty = test::entryAt(scheduler.wallNow(), "x", Kind::edit);
  editEmpty.heard.clear();
  EXPECT_EQ(HistoryRow::details(editEmpty), (std::vector<HistoryRow::Detail>{{"指示", ""}}));

  // The pointer over a row brings its buttons up to full opacity; over another row, back.
  EXPECT_DOUBLE_EQ(edit.buttonOpacity(), 0.5);
  const auto editGeometry = window->rowGeometry(edit.entry().id);
  pointAt(editGeometry->section.center());
  EXPECT_TRUE(rowFor("ご確認をお願いいたします。").hovering());
  EXPECT_DOUBLE_EQ(rowFor("ご確認をお願いいたします。").buttonOpacity(), 1.0);
  // Its texts, and only its, are labels the mouse can select, lying where the list draws them and as high.
  const auto selectableTexts = [&] {
    std::vector<QLabel*> labels;
    for (QLabel* label : window->list()->viewport()->findChildren<QLabel*>()) {
      if (label->isVisibleTo(window->list()->viewport())) labels.push_back(label);
    }
    return labels;
  };
  // Stops here on a wrong count, since front() is read further down. The edit row has its text,
  // the instruction and the original.
  ASSERT_EQ(selectableTexts().size(), 3u) << "the text and two details";
  std::vector<QRect> drawn{editGeometry->text};
  drawn.insert(drawn.end(), editGeometry->details.begin(), editGeometry->details.end());
  for (QLabel* label : selectableTexts()) {
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The label's position is mapped to the viewport, the coordinates rowGeometry uses, so the
    // rectangles can be compared for equality. A label that is off by one pixel would make the
    // text jump when the pointer enters the row.
    const QRect at(label->mapTo(window->list()->viewport(), QPoint()), label->size());
    EXPECT_NE(std::ranges::find(drawn, at), drawn.end()) << label->text().toStdString();
    // The label has to wrap to the same height as the drawn text at this width; otherwise lines
    // would be cut off or shift on hover.
    EXPECT_EQ(label->heightForWidth(at.width()), at.height()) << label->text().toStdString();
  }
  EXPECT_EQ(selectableTexts().front()->text(), "ご確認をお願いいたします。");
  shot(*window, "row-hovered-edit");
  pointAt(window->rowGeometry(failed.entry().id)->section.center());
  EXPECT_DOUBLE_EQ(rowFor("ご確認をお願いいたします。").buttonOpacity(), 0.5);
  EXPECT_TRUE(rowFor("送れなかった文").hovering());
  ASSERT_EQ(selectableTexts().size(), 3u) << "the failed row's text and details, the edit row's gone";
  EXPECT_EQ(selectableTexts().front()->text(), "送れなかった文");
  // Outside its texts the hovered row's link still takes the click.
  click("送れなかった文", std::nullopt);
  EXPECT_EQ(editSettingsOpened, 2);
  shot(*window, "row-failed");
}

// Covers what each copy command takes from an entry, how long the copied mark stays, and which
// commands are off when an entry has nothing for them.
TEST_F(HistoryWindowTest, CopyAndTheContextMenuPutTheRightTextOnTheClipboard) {
  click("会議は三時からです", Button::copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "会議は三時からです");
  EXPECT_TRUE(rowFor("会議は三時からです").copied());
  EXPECT_EQ(rowFor("会議は三時からです").button(Button::copy)->icon, Icon::check);
  EXPECT_FALSE(rowFor("Meeting notes for Friday").copied());
  shot(*window, "row-copied");
  // The mark lasts 1200 ms on the manual clock: still there after 1199, gone one millisecond
  // later. That clock moves only when told to, so taking the screenshot above cannot use up the
  // time.
  scheduler.advance(milliseconds(1199));
  EXPECT_TRUE(rowFor("会議は三時からです").copied());
  scheduler.advance(milliseconds(1));
  EXPECT_FALSE(rowFor("会議は三時からです").copied());
  EXPECT_EQ(rowFor("会議は三時からです").button(Button::copy)->icon, Icon::copy);

  // The context menu of the row under the pointer.
  const auto openMenu = [&](const std::string& text) -> QMenu* {
    // The geometry is read before the event is built, because the lookup may scroll the row to a
    // new place.
    const QPoint at = window->rowGeometry(rowFor(text).entry().id)->section.center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(window->list()->viewport(), &event);
    return window->contextMenu();
  };
  QMenu* menu = openMenu("会議は三時からです");
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (QAction* action : menu->actions()) {
    // Separators are left out of the titles but still count in actions(). The command for the
    // heard words is therefore third among the titles, index 2, yet index 3 among the actions. The
    // indices used below are those of actions().
    if (!action->isSeparator()) titles << action->text();
  }
  EXPECT_EQ(titles, (QStringList{"再書き起こし", "文をコピー", "聞き取った言葉をコピー", "この記録を消す"}));
  EXPECT_EQ(menu->actions()[0]->toolTip(), "保存音声をもう一度書き起こす");
  menu->actions()[3]->trigger();  // the heard words
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "会議は3時からです");
  menu->close();

  QMenu* editMenu = openMenu("ご確認をお願いいたします。");
  ASSERT_NE(editMenu, nullptr);
  // Index 0 is the re-transcription, present in the menu but disabled for an entry that has no
  // recording.
  EXPECT_FALSE(editMenu->actions()[0]->isEnabled()) << "no saved audio";
  QAction* original = editMenu->actions()[3];
  EXPECT_EQ(original->text(), "元の文をコピー");
  original->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "確認して");
  editMenu->close();

  // Nothing to copy: the button and the command are off.
  const HistoryRow empty(test::entryAt(scheduler.wallNow(), ""), "10:00");
  EXPECT_FALSE(empty.button(Button::copy)->enabled);
  // Made without a parent, so no other object deletes the menu; the unique_ptr owns it.
  std::unique_ptr<QMenu> emptyMenu(empty.makeContextMenu({}, nullptr));
  // Index 2 is the command that copies the text, after the re-transcription and the separator.
  EXPECT_FALSE(emptyMenu->actions()[2]->isEnabled());
}

TEST_F(HistoryWindowTest, DeletingAndClearingAllFollowTheStore) {
  // The last entry of a day: the day goes with it, and the file and audio too.
  click("ご確認をお願いいたします。", Button::remove);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->sectionTitles(), (QStringList{"今日", "12月10日(木)"}));
  EXPECT_EQ(laidOutTexts(*window), (std::vector<std::string>{"今日", "Meeting notes for Friday", "会議は三時からです",
                                                             "12月10日(木)", "送れなかった文", "捨てた文"}));
  // The store writes later than it changes its list, so flush has to come before a second store
  // reads the same folder. One of the five entries is gone there, which leaves four.
  store->store().flush();
  HistoryStore reread(dir / "history", scheduler);
  EXPECT_EQ(reread.entries().size(), 4u);

  // The question opens without blocking the caller, so the test can look at the box and press its
  // buttons itself.
  window->askToClearAll();
  QMessageBox* box = window->clearConfirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "履歴をすべて消しますか？");
  EXPECT_EQ(box->informativeText(), "文字と音声が消え、元に戻せません");
  // Wide enough that a window manager's title bar shows the whole question.
  QCoreApplication::processEvents();
  EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 160);
  shot(*box, "confirm-clear-all");
  QAbstractButton* cancel = nullptr;
  QAbstractButton* clear = nullptr;
  // Buttons are told apart by role and not by position, because their order follows the platform's
  // style. The conditional picks which of the two pointers is assigned.
  for (QAbstractButton* b : box->buttons()) (box->buttonRole(b) == QMessageBox::DestructiveRole ? clear : cancel) = b;
  ASSERT_TRUE(cancel && clear);
  EXPECT_EQ(clear->text(), "すべて消す");
  // Cancel comes first, so that keeping everything is shown while there is still something to
  // lose.
  cancel->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(store->entries().size(), 4u) << "cancel keeps everything";

  window->player().toggle(entries[0].id, store->store());  // playback stops first (idle without an output)
  window->askToClearAll();
  for (QAbstractButton* b : window->clearConfirmation()->buttons()) {
    if (window->clearConfirmation()->buttonRole(b) == QMessageBox::DestructiveRole) b->click();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(window->player().playingID(), std::nullopt);
  EXPECT_TRUE(store->entries().empty());
  // After the flush the whole folder has to be gone, recordings included, not just left with an
  // empty list.
  store->store().flush();
  EXPECT_FALSE(std::filesystem::exists(dir / "history"));
  window->setQuery("会議");
  EXPECT_EQ(window->content(), HistoryWindow::Content::empty) << "an empty history wins over the search";
  EXPECT_EQ(window->emptyTitle()->text(), "履歴はまだありません");
  EXPECT_EQ(window->emptyDescription()->text(), "右Alt を押して話すと、ここに残る");
  EXPECT_FALSE(window->clearAllButton()->isEnabled());
  shot(*window, "window-empty");
}

// Makes four kinds of change to a long, scrolled list with a sheet open, and checks after each
// that the model reported row steps instead of a reset, and that the sheet and its entry are still
// there.
TEST_F(HistoryWindowTest, ALongHistoryFollowsEachChangeRowByRowAndKeepsTheSheetAndThePlace) {
  // Entry i lies i hours and one minute back, so entry 0 is at 9:59, ahead of the fixture's newest
  // at 9:30. They go in through the store while the window is open, as new dictations would.
  for (int i = 0; i < 100; ++i) store->store().add(test::entryAt(scheduler.wallNow() - hours(i) - minutes(1), "entry " + std::to_string(i)));
  window->resize(560, 640);
  QCoreApplication::processEvents();
  // Opened before the changes, so that expectKept can see whether one of them closes the sheet or
  // drops the selected entry.
  window->retranscribe(entries[0]);
  QScrollBar& scroll = *window->list()->verticalScrollBar();
  // Half way down there are rows hidden above the view, which makes a shift visible when a row
  // comes in at the top.
  scroll.setValue(scroll.maximum() / 2);
  const int place = scroll.value();
  ASSERT_GT(place, 0);
  QWidget& viewport = *window->list()->viewport();
  const QModelIndex underPointer = window->list()->indexAt(viewport.rect().center());
  // The centre has to fall on an entry: on a day title there would be no text to hover.
  ASSERT_TRUE(window->model().entryAt(underPointer));
  // Copied by value, because the model's own entries are replaced and moved by the changes that
  // follow.
  const HistoryEntry hovered = *window->model().entryAt(underPointer);
  pointAt(viewport.rect().center());
  // Attached after the hundred additions, so the counts start at the first change under test.
  QSignalSpy inserted(&window->model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&window->model(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&window->model(), &QAbstractItemModel::modelReset);
  // Run after each change. Events are processed first so the view has caught up. The laid-out rows
  // and the window's own rows are then cut down by the same filter, which drops the day titles and
  // the other fixture entries, and have to agree in content and order. An ASSERT in here leaves
  // the lambda, not the test.
  const auto expectKept = [&](const char* change) {
    QCoreApplication::processEvents();
    EXPECT_EQ(reset.count(), 0) << change << ": the view is told which rows changed";
    ASSERT_TRUE(window->selectedEntry()) << change;
    EXPECT_EQ(window->selectedEntry()->id, entries[0].id) << change;
    EXPECT_NE(window->sheet(), nullptr) << change;
    std::vector<std::string> shown;
    for (const std::string& text : laidOutTexts(*window)) {
      if (text.starts_with("entry ") || text == "Meeting notes for Friday") shown.push_back(text);
    }
    std::vector<std::string> model;
    for (const std::string& text : rowTexts(*window)) {
      if (text.starts_with("entry ") || text == "Meeting notes for Friday") model.push_back(text);
    }
    EXPECT_EQ(shown, model) << change;
  };

  // A new dictation: one row comes in under today's title.
  store->store().add(test::entryAt(scheduler.wallNow(), "entry new"));
  expectKept("new entry");
  ASSERT_EQ(inserted.count(), 1);
  // rowsInserted carries the parent, the first row and the last row. Row 0 is today's title, so
  // the newest entry comes in at row 1, and equal first and last mean a single row.
  EXPECT_EQ(inserted[0][1].toInt(), 1);
  EXPECT_EQ(inserted[0][2].toInt(), 1);
  EXPECT_EQ(rowTexts(*window).front(), "entry new");
  EXPECT_EQ(scroll.value(), place) << "the list stays where the user scrolled it";
  // The hovered row's selectable text moved with its row.
  QLabel* text = viewport.findChild<QLabel*>("text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), hovered.text);
  EXPECT_TRUE(window->list()->visualRect(window->model().indexOf(hovered.id)).contains(QRect(text->mapTo(&viewport, QPoint()), text->size())));

  // A delete: that one row goes.
  store->store().remove(rowFor("entry 50").entry().id);
  expectKept("delete");
  ASSERT_EQ(removed.count(), 1);
  // First and last are equal, so one row went. The day of entry 50 keeps its title, because entry
  // 49, an hour later, falls on the same day.
  EXPECT_EQ(removed[0][2].toInt() - removed[0][1].toInt(), 0);
  EXPECT_EQ(std::ranges::count(rowTexts(*window), "entry 50"), 0);
  EXPECT_EQ(scroll.value(), place);

  // A search keystroke and its undoing.
  window->searchField()->setText("entry 1");
  expectKept("search");
  EXPECT_EQ(rowTexts(*window), (std::vector<std::string>{"entry 1", "entry 10", "entry 11", "entry 12", "entry 13", "entry 14",
                                                         "entry 15", "entry 16", "entry 17", "entry 18", "entry 19"}));
  window->searchField()->clear();
  expectKept("search cleared");
  // Five from the fixture, a hundred added, one new and one deleted: 105.
  EXPECT_EQ(window->rows().size(), 105u);
}

// An entry whose audio is let go in place (its week is over) loses its play button, so its text has more
// room: the row is measured again at the height a new window gives it, and drawn again on the screen,
// without the list being read anew.
TEST_F(HistoryWindowTest, AnEntryThatLosesItsAudioIsMeasuredAndDrawnAgain) {
  // Heights depend on the width available for wrapping, so the layouts computed below use the
  // width and style of the real list.
  const int width = window->list()->viewport()->width();
  const HistoryRow::Style style = HistoryRow::Style::of(*window->list());
  // Almost a week old, with a text that takes one line more beside four buttons than beside three.
  HistoryEntry aging = test::entryAt(scheduler.wallNow() - HistoryStore::kAudioRetention + minutes(1), "");
  aging.hasAudio = true;
  // Measures the entry as it stands, with or without audio. It works on a copy and leaves the
  // entry alone, but it sees the text grow in the loop below.
  const auto height = [&](bool audio) {
    HistoryEntry e = aging;
    e.hasAudio = audio;
    return HistoryRow::layout(e, {}, style, width).height;
  };
  // Adds words until the narrower text beside four buttons needs more height than the one beside
  // three. This finds a fitting length whatever font the machine has. The limit ends the search if
  // the heights never differ, and the assertion after it then stops the test.
  for (int word = 1; word < 400 && height(true) == height(false); ++word) aging.text += "word" + std::to_string(word) + " ";
  ASSERT_NE(height(true), height(false));
  aging.heard = aging.text;
  store->store().add(aging);
  // Shown on the screen as it is, with its play button.
  ASSERT_TRUE(window->rowGeometry(aging.id));
  QCoreApplication::processEvents();
  QWidget& viewport = *window->list()->viewport();
  // Reads the pixels already on the screen, whereas drawnNow paints the viewport afresh. A row
  // that changed without being repainted makes the two differ. Both are converted to one format so
  // that only the picture counts.
  const auto onScreen = [&] {
    const QPoint at = viewport.mapTo(window.get(), QPoint());
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), viewport.width(), viewport.height()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto drawnNow = [&] { return viewport.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  // Agreement before the change shows that the two ways of taking the picture are comparable here;
  // without it, the check at the end would prove nothing.
  ASSERT_EQ(onScreen(), drawnNow());
  const int before = window->list()->visualRect(window->model().indexOf(aging.id)).height();
  QSignalSpy reset(&window->model(), &QAbstractItemModel::modelReset);

  // Two minutes on, the entry is one minute past its retention time. Moving the clock is not
  // enough by itself: prune is what lets the recording go.
  scheduler.setWallTime(scheduler.wallNow() + minutes(2));
  store->store().prune();
  QCoreApplication::processEvents();

  ASSERT_FALSE(window->model().entryAt(window->model().indexOf(aging.id))->hasAudio);
  EXPECT_FALSE(rowFor(aging.text).button(Button::play));
  EXPECT_EQ(reset.count(), 0);
  const int after = window->list()->visualRect(window->model().indexOf(aging.id)).height();
  EXPECT_NE(after, before) << "measured again";
  // A second window on the same store measures its rows from nothing, which gives the height that
  // the updated row has to match.
  const auto fresh = openWindow();
  EXPECT_EQ(after, fresh->list()->visualRect(fresh->model().indexOf(aging.id)).height());
  EXPECT_EQ(laidOutTexts(*window), laidOutTexts(*fresh));
  EXPECT_TRUE(onScreen() == drawnNow()) << "the screen still shows the row as it was";
  shot(*window, "row-audio-let-go");
}

// What the list's delegate draws in a row, recorded as text: a day's title row its title, an entry row
// the entry's own time, application, kind, text and labelled details (texts drawn apart on one line
// are separated by a tab), the text of a failed or discarded entry muted.
TEST_F(HistoryWindowTest, TheRowsDrawTheirOwnTexts) {
  QListView& list = *window->list();
  const HistoryRow::Style style = HistoryRow::Style::of(list);
  // Has the delegate paint one row into a recorder instead of onto the screen, checks that each
  // piece of text starts inside the row's rectangle, and returns the texts joined into lines.
  const auto drawn = [&](int row) {
    const QModelIndex index = window->model().index(row);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.widget = &list;
    option.rect = list.visualRect(index);
    // Lower down than the list draws it, as a row scrolled further.
    option.rect.moveTop(option.rect.top() + 30);
    // Large enough to reach the row's last pixel. QRect's right and bottom lie inside the
    // rectangle, hence the 1 added to each.
    test::TextRecorder recorder(QSize(option.rect.right() + 1, option.rect.bottom() + 1));
    QPainter painter(&recorder);
    list.itemDelegate()->paint(&painter, option, index);
    // Painting is ended before the recorder is read.
    painter.end();
    for (const auto& run : recorder.runs()) {
      EXPECT_TRUE(option.rect.contains(run.at.toPoint())) << run.text.toStdString() << " is drawn outside its row";
    }
    return recorder.lines();
  };
  struct Case {
    std::vector<std::string> lines;
    // The colour of the entry's text, on its second line.
    std::optional<QColor> text;
  };
  // In the model's order, one case a row: three day titles and five entries. Titles have no text
  // colour to check, so theirs is absent.
  const Case cases[] = {
      {{"今日"}, std::nullopt},
      {{"9:30\tSlack", "Meeting notes for Friday"}, style.primary},
      {{"8:05", "会議は三時からです", "聞き取り  会議は3時からです"}, style.primary},
      {{"昨日"}, std::nullopt},
      {{"18:00\t書き換え", "ご確認をお願いいたします。", "指示  丁寧にして", "元の文  確認して"}, style.primary},
      {{"12月10日(木)"}, std::nullopt},
      {{"12:00\t失敗", "送れなかった文", "入力欄への反映", "編集設定を確認", "指示  送れなかった文", "理由  入れる先のアプリが見つかりません"},
       style.secondary},
      {{"11:00\tEsc で捨てた", "捨てた文"}, style.secondary},
  };
  ASSERT_EQ(window->model().rowCount(), static_cast<int>(std::size(cases)));
  for (int row = 0; row < window->model().rowCount(); ++row) {
    SCOPED_TRACE(row);
    const Case& c = cases[row];
    const auto lines = drawn(row);
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.text.toStdString());
    EXPECT_EQ(texts, c.lines);
    // A wrong list of lines has been reported above but does not stop the test, so the size is
    // checked again before the second line is read.
    if (c.text && lines.size() > 1) {
      // Compared as text with the alpha included, so a failure prints readable colours and a
      // difference in opacity counts too.
      EXPECT_EQ(lines[1].colour.name(QColor::HexArgb).toStdString(), c.text->name(QColor::HexArgb).toStdString());
      EXPECT_DOUBLE_EQ(lines[1].font.pointSizeF(), style.body.pointSizeF());
    }
  }
}

// A full history of 1,000 entries over a month: every entry is a row of the view, the last one reached
// by scrolling.
TEST(HistoryWindowAtTheCap, ShowsAThousandEntriesAsRowsOfTheView) {
  test::TempDir dir{"hw1000"};
  test::ManualScheduler scheduler;
  scheduler.setWallTime(tokyo(2026, 12, 16, 10));
  std::vector<HistoryEntry> entries;
  // Steps of 43 minutes take the last entry 999 × 43 = 42,957 minutes back, from 9:00 on December
  // 16 to 13:03 on November 16. No day in between is left without an entry. The index at the end
  // of each text keeps the texts distinct.
  for (int i = 0; i < 1000; ++i) {
    HistoryEntry e = test::entryAt(tokyo(2026, 12, 16, 9) - minutes(43 * i), "明日の会議の資料を確認してもらえますか。" + std::to_string(i));
    e.app = i % 3 == 0 ? "Slack" : "Editor";
    e.heard = "えーと明日の会議の資料を確認してもらえますか " + std::to_string(i);
    entries.push_back(std::move(e));
  }
  std::filesystem::create_directories(dir / "history");
  std::ofstream(dir / "history" / "entries.json") << encodeHistoryEntries(entries);
  SharedHistoryStore store(dir / "history", scheduler);
  SpeechRecognitionAccess access;
  test::ScriptedSpeechEngine engine;
  test::MemorySecretStore secrets;
  // Declared after the store, the access, the engine and the secrets, so it is destroyed before
  // them. The callback for the edit settings is left empty, as nothing here clicks that link.
  HistoryWindow window(HistoryWindow::Services{store, access, {engine, scheduler, secrets, QUrl("http://127.0.0.1:9/v1")},
                                               [] { return std::string("ja-JP"); }, [] { return SpeechProvider::apple; }, {},
                                               "ja_JP", "Asia/Tokyo"});
  window.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(window.rows().size(), 1000u);
  // All thousand entries and one row for each day title are in the model, not just the part that
  // fits in the window.
  EXPECT_EQ(window.list()->model()->rowCount(), 1000 + window.sectionTitles().size());
  EXPECT_EQ(window.sectionTitles().front(), "今日");
  shot(window, "window-1000-entries");

  // Asking for the geometry brings the row into view. The point in its text is then turned back
  // into a row, which shows that geometry and view agree at the far end of the list too.
  const auto last = window.rowGeometry(entries.back().id);
  ASSERT_TRUE(last);
  EXPECT_TRUE(window.list()->viewport()->rect().intersects(last->section)) << "scrolled into view";
  EXPECT_EQ(window.list()->indexAt(last->text.center()).data().toString().toStdString(), entries.back().text);
  shot(window, "window-1000-entries-end");
}

// A result with the whole text in one run and the final flag set, for the scripted engine to
// deliver.
SpeechResult finalResult(const std::string& text) { return SpeechResult{{SpeechRun{text, {}, {}}}, true}; }

// Follows the sheet through its states in order: opened, Avalon chosen, recognizer taken by a
// dictation, running, finished, and running again until Escape.
TEST_F(HistoryWindowTest, TheSheetRunsARetranscriptionAndClosingItCancels) {
  click("Meeting notes for Friday", Button::retranscribe);
  HistoryRetranscriptionSheet* sheet = window->sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(window->selectedEntry()->id, entries[0].id);
  EXPECT_EQ(sheet->width(), 520);
  EXPECT_EQ(sheet->textBlocks(), (std::vector<std::pair<std::string, std::string>>{{"元の文", "Meeting notes for Friday"}}));
  EXPECT_EQ(sheet->languagePicker()->currentText(), "英語") << "the settings' language";
  EXPECT_EQ(sheet->providerPicker()->currentText(), "PocketSphinx（このパソコン）");
  EXPECT_FALSE(sheet->avalonNotice()->isVisibleTo(sheet));
  EXPECT_TRUE(sheet->startButton()->isEnabled());
  EXPECT_FALSE(sheet->statusLabel()->isVisibleTo(sheet));
  shot(*sheet, "sheet-initial");

  sheet->providerPicker()->setCurrentIndex(1);
  // QComboBox sends activated for a user's choice, not for setCurrentIndex, so the test sends it
  // itself.
  emit sheet->providerPicker()->activated(1);
  EXPECT_TRUE(sheet->avalonNotice()->isVisibleTo(sheet));
  shot(*sheet, "sheet-avalon");
  // Back to the local recognizer, so that the run below goes to the scripted engine and not over
  // the network.
  sheet->providerPicker()->setCurrentIndex(0);
  emit sheet->providerPicker()->activated(0);

  // A dictation takes the recognizer while the sheet is open.
  const auto dictation = access.acquire(Owner::dictation);
  EXPECT_FALSE(sheet->startButton()->isEnabled());
  EXPECT_EQ(sheet->statusLabel()->text(), "録音または音声処理が終わってから再書き起こししてください");
  EXPECT_FALSE(rowFor("Meeting notes for Friday").button(Button::retranscribe)->enabled);
  EXPECT_EQ(rowFor("Meeting notes for Friday").button(Button::retranscribe)->toolTip, "音声処理中");
  shot(*sheet, "sheet-busy");
  access.release(*dictation);

  QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
  EXPECT_TRUE(window->retranscription().isRunning());
  EXPECT_FALSE(sheet->languagePicker()->isEnabled());
  EXPECT_TRUE(sheet->cancelButton()->isVisibleTo(sheet));
  EXPECT_FALSE(sheet->startButton()->isVisibleTo(sheet));
  EXPECT_TRUE(sheet->progressLine()->isVisibleTo(sheet));
  shot(*sheet, "sheet-running");
  // The session is created and fed after the click has returned, so the test waits until it has
  // been finalized before playing the engine's part. The result is delivered before the session
  // ends, and the run counts as over some time after that.
  ASSERT_TRUE(test::waitFor([&] { return engine.lastSession() && engine.lastSession()->finalized(); }));
  engine.lastSession()->deliver(finalResult("meeting notes for friday"));
  engine.lastSession()->end();
  ASSERT_TRUE(test::waitFor([&] { return !window->retranscription().isRunning(); }));
  // The result is added as the last block; the original text stays above it.
  EXPECT_EQ(sheet->textBlocks().back(), (std::pair<std::string, std::string>{"再書き起こし結果", "meeting notes for friday"}));
  ASSERT_TRUE(sheet->copyButton()->isVisibleTo(sheet));
  EXPECT_EQ(sheet->copyButton()->text(), "結果をコピー");
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->copyButton()->text(), "コピーしました");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "meeting notes for friday");
  shot(*sheet, "sheet-result");
  EXPECT_EQ(store->entries().front().text, "Meeting notes for Friday") << "the entry is never changed";

  // Another run, closed with Escape while it runs: cancelled, and dictation may start.
  QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
  // A new run also takes the copy button's label back from its confirmation.
  EXPECT_EQ(sheet->copyButton()->text(), "結果をコピー");
  ASSERT_TRUE(window->retranscription().isRunning());
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Cancelling finishes after the key press has returned, so the test waits before it checks that
  // the recognizer is free.
  ASSERT_TRUE(test::waitFor([&] { return !window->retranscription().isRunning(); }));
  EXPECT_EQ(window->retranscription().message(), "再書き起こしを取り消しました");
  EXPECT_EQ(access.owner(), std::nullopt);
  EXPECT_FALSE(window->selectedEntry());
}

// Two ways a run loses its ground without a press on cancel: its entry is deleted, or the whole
// window closes. Both have to end in a cancelled run.
TEST_F(HistoryWindowTest, LosingTheEntryOrClosingTheWindowCancelsTheRun) {
  window->retranscribe(entries[1]);
  HistoryRetranscriptionSheet* sheet = window->sheet();
  // Started by a direct call; the click on the button is covered by the test before this one.
  sheet->startRetranscription();
  ASSERT_TRUE(window->retranscription().isRunning());
  store->store().remove(entries[1].id);  // from elsewhere in the application
  ASSERT_TRUE(test::waitFor([&] { return !window->retranscription().isRunning(); }));
  EXPECT_EQ(window->retranscription().message(), "再書き起こしを取り消しました");
  // The same sheet object is still there, so the user can read the message about the cancelled
  // run.
  EXPECT_EQ(window->sheet(), sheet) << "the sheet stays open";
  shot(*sheet, "sheet-cancelled");

  window->retranscribe(entries[0]);
  // The sheet is fetched again, because the pointer kept above belongs to the entry that was
  // removed.
  window->sheet()->startRetranscription();
  // Makes sure the run really holds the recognizer, so that finding it free after the close means
  // it was given back.
  ASSERT_EQ(access.owner(), Owner::history);
  window->close();
  ASSERT_TRUE(test::waitFor([&] { return !window->retranscription().isRunning(); }));
  EXPECT_EQ(access.owner(), std::nullopt);
  EXPECT_FALSE(window->selectedEntry());
}

}  // namespace
}  // namespace koravo
