/*
 * Checks the editor part of an agent card on its own, without the card around it. Each test
 * prepares a draft in a model, and where an edit kind is needed it opens editing before building
 * the editor, which then shows the inputs for that kind. Inputs write to the model as they change,
 * so results are read from the model straight after a click or keystroke. Closing the edit either
 * keeps those values or brings back the ones from before it was opened. Times are offsets from one
 * fixed midnight, which is why tests that read clock times pin the time zone.
 */
#include "ui/agent_cards/agent_card_editor.h"

#include "KoravoCore/agent/connector_types.h"
#include "app/agent/agent_card_model.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/day_stepper.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace agent_card_editor_test {

using namespace std::chrono_literals;
using EditKind = AgentCardModel::EditKind;

// 2026-12-16 00:00 in Tokyo.
const WallTime kDay = WallTime(std::chrono::seconds(1'797'346'800));

// Fill the draft before calling this: the values present when editing begins are the ones a cancel
// returns to. The assertion leaves only this helper when it fails, so the calling test would still
// carry on.
void openEditor(AgentCardModel& model, EditKind kind) {
  model.setPhase(AgentCardModel::Phase::waiting());
  model.setEditKind(kind);
  model.beginEditing();
  ASSERT_TRUE(model.editing());
}

// The editor must have a focused input, since the key is sent straight to that widget. The window
// is made active first so that focus behaves as it does for a person typing.
void escape(AgentCardEditor& editor) {
  editor.window()->activateWindow();
  QApplication::setActiveWindow(editor.window());
  QTest::keyClick(editor.focusedInput(), Qt::Key_Escape);
}

TEST(AgentCardEditor, durationReadsInMinutesAndHours) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  // Whole hours drop the minutes and lengths under an hour drop the hours, so 90 minutes reads as
  // 1 hour 30 while 120 reads as 2 hours. Zero has no minutes left over and is written as 0 hours.
  // Seconds are cut off and not rounded: 59 min 59 s stays at 59 minutes.
  const std::pair<Duration, const char*> cases[] = {
      {45min, "45分"}, {60min, "1時間"}, {90min, "1時間30分"}, {120min, "2時間"}, {0min, "0時間"}, {5min, "5分"},
      {61min, "1時間1分"}, {59min + 59s, "59分"}};
  for (const auto& [length, text] : cases) {
    EXPECT_EQ(AgentCardEditor::durationLabel(kDay, kDay + length).toStdString(), text) << text;
  }
}

TEST(AgentCardEditor, movingAnEventsStartKeepsItsLengthOfAtLeastFifteenMinutes) {
  struct Case {
    Duration start, end, newStart, newEnd;
  };
  // The first event lasts 90 minutes, so moving it from 10:00 to 13:00 ends it at 14:30. The
  // second lasts only 5 minutes and is stretched to 15. The third ends an hour before it starts,
  // and that negative length also becomes 15 minutes, which gives 13:15.
  const Case cases[] = {
      {10h, 11h + 30min, 13h, 14h + 30min},
      {10h, 10h + 5min, 13h, 13h + 15min},
      {10h, 9h, 13h, 13h + 15min},
  };
  for (const auto& c : cases) {
    AgentCardModel model;
    model.setEditStart(kDay + c.start);
    model.setEditEnd(kDay + c.end);
    AgentCardEditor::moveEventStart(model, kDay + c.newStart);
    EXPECT_EQ(model.editStart(), kDay + c.newStart);
    EXPECT_EQ(model.editEnd(), kDay + c.newEnd);
  }
}

TEST(AgentCardEditor, messageTextIsEditedInPlaceAndEscapeRestoresIt) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  AgentCardModel model;
  model.setEditBody("明日の会議は10時からです");
  openEditor(model, EditKind::message);
  AgentCardEditor editor(model);
  test::layOut(editor);
  ASSERT_NE(editor.bodyEditor(), nullptr);
  EXPECT_EQ(editor.focusedInput(), editor.bodyEditor());
  editor.activateWindow();
  // Qt reports no focus widget while the application has no active window, so the focus check
  // below depends on this line.
  QApplication::setActiveWindow(&editor);
  EXPECT_EQ(QApplication::focusWidget(), editor.bodyEditor()) << "the text takes the keyboard when shown";
  EXPECT_EQ(editor.bodyEditor()->toPlainText(), "明日の会議は10時からです");
  // The height limits sit on the box around the text edit and not on the text edit itself.
  const QWidget* box = editor.bodyEditor()->parentWidget();
  EXPECT_EQ(box->minimumHeight(), 76);
  EXPECT_EQ(box->maximumHeight(), 160);
  // A plain text edit signals a change for text set from code too, so this reaches the model just
  // as typing would. Line edits differ, as other tests here have to allow for.
  editor.bodyEditor()->setPlainText("明日の会議は11時からに変わりました");
  EXPECT_EQ(model.editBody(), "明日の会議は11時からに変わりました") << "written at once";
  test::saveBlockScreenshot(editor, "agent_card_editor_message");
  escape(editor);
  EXPECT_FALSE(model.editing());
  EXPECT_EQ(model.editBody(), "明日の会議は10時からです");
}

TEST(AgentCardEditor, replyTextTakesTheTallerBox) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  AgentCardModel model;
  std::string body;
  // Twenty lines are more than the box can show, so the limit of 160 is really put to the test.
  for (int i = 0; i < 20; ++i) body += "いつもお世話になっております。ご連絡ありがとうございます。\n";
  model.setEditBody(body);
  openEditor(model, EditKind::reply);
  AgentCardEditor editor(model);
  test::layOut(editor);
  const QWidget* box = editor.bodyEditor()->parentWidget();
  EXPECT_EQ(box->minimumHeight(), 130);
  EXPECT_EQ(box->maximumHeight(), 160);
  EXPECT_LE(editor.height(), 160) << "a long reply scrolls inside its box";
  test::saveBlockScreenshot(editor, "agent_card_editor_reply_long");
  model.endEditing(true);
  // The body comes back unchanged, including its final line break, so showing a long text in the
  // editor must not trim it.
  EXPECT_EQ(model.editBody(), body);
}

TEST(AgentCardEditor, mailSubjectAndTextAreEditedAndConfirmed) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  AgentCardModel model;
  model.setEditSubject("見積もりの件");
  model.setEditBody("よろしくお願いします。");
  openEditor(model, EditKind::mail);
  AgentCardEditor editor(model);
  test::layOut(editor);
  ASSERT_NE(editor.subjectField(), nullptr);
  EXPECT_EQ(editor.subjectField()->placeholderText(), "件名");
  EXPECT_EQ(editor.focusedInput(), editor.bodyEditor());
  EXPECT_EQ(editor.findChild<CardText*>("subjectLabel")->width(), 28);
  editor.subjectField()->setFocus();
  // Moves the caret to the end without selecting anything, so the typed " v2" is added to the
  // subject and doesn't replace it.
  editor.subjectField()->end(false);
  QTest::keyClicks(editor.subjectField(), " v2");
  EXPECT_EQ(model.editSubject(), "見積もりの件 v2");
  editor.bodyEditor()->setPlainText("添付をご確認ください。");
  test::saveBlockScreenshot(editor, "agent_card_editor_mail");
  model.endEditing(true);
  EXPECT_EQ(model.editSubject(), "見積もりの件 v2");
  EXPECT_EQ(model.editBody(), "添付をご確認ください。");
}

TEST(AgentCardEditor, eventEditorMovesDayAndTimesAndPicksACalendar) {
  // The fixed day is midnight in Tokyo. In another time zone the same instants would show other
  // clock times, and possibly another date.
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP", "Asia/Tokyo");
  AgentCardModel model;
  model.setEditTitle("定例会議");
  model.setEditStart(kDay + 10h);
  model.setEditEnd(kDay + 11h + 30min);
  model.setEditCalendar("work");
  openEditor(model, EditKind::event);
  AgentCardEditor editor(model, {{"work", "仕事", true}, {"home", "家族", false}});
  test::layOut(editor);
  EXPECT_EQ(editor.titleField()->placeholderText(), "予定の名前");
  EXPECT_EQ(editor.focusedInput(), editor.titleField());
  EXPECT_EQ(editor.dayStepper()->dateView()->text(), "12月16日(水)");
  EXPECT_EQ(editor.startPicker()->time(), QTime(10, 0));
  EXPECT_EQ(editor.endPicker()->time(), QTime(11, 30));
  EXPECT_EQ(editor.durationView()->text(), "1時間30分");
  test::saveBlockScreenshot(editor, "agent_card_editor_event");

  static_cast<QAbstractButton*>(editor.dayStepper()->forwardButton())->click();
  // Stepping the day moves start and end together by 24 hours, so the length of 90 minutes
  // survives.
  EXPECT_EQ(model.editStart(), kDay + 24h + 10h);
  EXPECT_EQ(model.editEnd(), kDay + 24h + 11h + 30min);
  EXPECT_EQ(editor.dayStepper()->dateView()->text(), "12月17日(木)");

  editor.startPicker()->setTime(QTime(13, 0));
  // Picking a new start time keeps the day and the length: 13:00 plus 90 minutes gives 14:30 on
  // the stepped day.
  EXPECT_EQ(model.editStart(), kDay + 24h + 13h);
  EXPECT_EQ(model.editEnd(), kDay + 24h + 14h + 30min);

  // The end picker refuses times earlier than five minutes after the start.
  EXPECT_EQ(editor.endPicker()->minimumTime(), QTime(13, 5));
  // 13:01 lies below the minimum, so the picker moves it up to 13:05. Five minutes is the floor
  // for a chosen end, whereas moving the start restores at least fifteen.
  editor.endPicker()->setTime(QTime(13, 1));
  EXPECT_EQ(model.editEnd(), kDay + 24h + 13h + 5min);
  EXPECT_EQ(editor.durationView()->text(), "5分");

  ASSERT_EQ(editor.calendarChips().size(), 2);
  editor.calendarChips()[1]->click();
  EXPECT_EQ(model.editCalendar(), "home");
  // Widgets given up with deleteLater() stay in the tree until this event is delivered and could
  // otherwise appear in the screenshot.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test::saveBlockScreenshot(editor, "agent_card_editor_event_moved");

  editor.titleField()->setFocus();
  QTest::keyClick(editor.titleField(), Qt::Key_Return);
  EXPECT_FALSE(model.editing()) << "Return in the title keeps the edits";
  EXPECT_EQ(model.editStart(), kDay + 24h + 13h);
  EXPECT_EQ(model.editCalendar(), "home");
}

TEST(AgentCardEditor, timePickersWriteHoursAsTheLocaleDoes) {
  // The display language is English in all three cases, so only the region can explain the
  // difference: 13:05 turns into 1:05 PM for the United States but stays as it is for Britain.
  const std::pair<const char*, QString> cases[] = {{"ja_JP", "13:05"}, {"en_US", "1:05 PM"}, {"en_GB", "13:05"}};
  for (const auto& [name, shown] : cases) {
    test::ScopedCardLocale locale(DisplayLanguage::English, name, "Asia/Tokyo");
    AgentCardModel model;
    model.setEditStart(kDay + 13h + 5min);
    model.setEditEnd(kDay + 14h);
    openEditor(model, EditKind::event);
    AgentCardEditor editor(model);
    test::layOut(editor);
    EXPECT_EQ(editor.startPicker()->text(), shown) << name;
  }
}

TEST(AgentCardEditor, cancelledEventEditLeavesTheDraftAsItWas) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP", "Asia/Tokyo");
  AgentCardModel model;
  model.setEditTitle("定例会議");
  model.setEditStart(kDay + 10h);
  model.setEditEnd(kDay + 11h);
  model.setEditCalendar("work");
  openEditor(model, EditKind::event);
  AgentCardEditor editor(model, {{"work", "仕事", true}, {"home", "家族", false}});
  test::layOut(editor);
  editor.titleField()->setText("別の会議");
  // setText() doesn't emit textEdited, which Qt reserves for changes made by the user. It is
  // emitted by hand so that the editor hears of the new title.
  emit editor.titleField()->textEdited("別の会議");
  static_cast<QAbstractButton*>(editor.dayStepper()->backButton())->click();
  editor.calendarChips()[1]->click();
  // Title, day and calendar have all been written to the model by now, so the cancel has real
  // changes to undo.
  escape(editor);
  EXPECT_FALSE(model.editing());
  EXPECT_EQ(model.editTitle(), "定例会議");
  EXPECT_EQ(model.editStart(), kDay + 10h);
  EXPECT_EQ(model.editEnd(), kDay + 11h);
  EXPECT_EQ(model.editCalendar(), "work");
}

TEST(AgentCardEditor, calendarRowIsEmptyWithoutChoicesAndScrollsWithMany) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  AgentCardModel none;
  none.setEditStart(kDay + 9h);
  none.setEditEnd(kDay + 10h);
  openEditor(none, EditKind::event);
  AgentCardEditor bare(none);
  test::layOut(bare);
  EXPECT_TRUE(bare.calendarChips().isEmpty());

  AgentCardModel many;
  many.setEditStart(kDay + 9h);
  many.setEditEnd(kDay + 10h);
  std::vector<CalendarRef> calendars;
  for (int i = 0; i < 12; ++i) {
    calendars.push_back({"c" + std::to_string(i), "プロジェクトカレンダー " + std::to_string(i), i == 0});
  }
  many.setEditCalendar("c0");
  openEditor(many, EditKind::event);
  AgentCardEditor editor(many, calendars);
  test::layOut(editor);
  ASSERT_EQ(editor.calendarChips().size(), 12);
  QScrollArea* row = editor.calendarRow();
  // The row only scrolls if its content is wider than the viewport. With the scroll bar switched
  // off, as checked next, this width is the sign that the chips overflow.
  EXPECT_GT(row->widget()->width(), row->viewport()->width()) << "the chips overflow and scroll sideways";
  EXPECT_EQ(row->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(test::frameIn(*row, editor).left(), 26);
  test::saveBlockScreenshot(editor, "agent_card_editor_many_calendars");
}

TEST(AgentCardEditor, reminderDueFieldsAppearWithTheToggle) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP", "Asia/Tokyo");
  AgentCardModel model;
  model.setEditTitle("牛乳を買う");
  model.setEditStart(kDay + 18h);
  model.setEditHasDue(false);
  openEditor(model, EditKind::reminder);
  AgentCardEditor editor(model);
  test::layOut(editor);
  EXPECT_EQ(editor.titleField()->placeholderText(), "リマインダーの内容");
  EXPECT_EQ(editor.dueToggle()->text(), "日時");
  // Without a due date the day and time inputs exist but are hidden, so they can be asked about
  // before the toggle is clicked.
  EXPECT_FALSE(editor.dayStepper()->isVisibleTo(&editor));
  EXPECT_FALSE(editor.startPicker()->isVisibleTo(&editor));
  test::saveBlockScreenshot(editor, "agent_card_editor_reminder_no_due");
  editor.dueToggle()->click();
  EXPECT_TRUE(model.editHasDue());
  EXPECT_TRUE(editor.dayStepper()->isVisibleTo(&editor));
  // A reminder keeps its due time in the draft's start, so the 18:00 set before editing appears
  // once the toggle is on.
  EXPECT_EQ(editor.startPicker()->time(), QTime(18, 0));
  static_cast<QAbstractButton*>(editor.dayStepper()->forwardButton())->click();
  EXPECT_EQ(model.editStart(), kDay + 24h + 18h) << "the due time moves alone";
  test::layOut(editor);
  test::saveBlockScreenshot(editor, "agent_card_editor_reminder_due");
  model.endEditing(true);
  EXPECT_TRUE(model.editHasDue());
}

// The draft's fields as the model holds them.
struct Draft {
  std::string title, body, subject;
  WallTime start, end;
  bool hasDue;
  std::string calendar;
  bool operator==(const Draft&) const = default;
};

Draft draftOf(const AgentCardModel& m) {
  // The order must follow the fields of Draft. The first three are all strings, so swapping two of
  // them would still compile.
  return {m.editTitle(), m.editBody(), m.editSubject(), m.editStart(), m.editEnd(), m.editHasDue(), m.editCalendar()};
}

// Changes every field the editor of that kind shows, through its own inputs.
void editEverything(AgentCardEditor& editor, EditKind kind) {
  // Each kind has only some of the inputs, and the missing ones are null, so every access is
  // guarded. The new values differ from the starting draft, or the comparison between edited and
  // original would prove nothing.
  if (editor.bodyEditor() != nullptr) editor.bodyEditor()->setPlainText("書き直した本文");
  if (editor.subjectField() != nullptr) {
    editor.subjectField()->setText("新しい件名");
    emit editor.subjectField()->textEdited("新しい件名");
  }
  if (editor.titleField() != nullptr) {
    editor.titleField()->setText("新しい名前");
    emit editor.titleField()->textEdited("新しい名前");
  }
  // The toggle comes before the stepper and the picker, because a reminder hides both until it has
  // a due date.
  if (kind == EditKind::reminder) editor.dueToggle()->click();
  if (editor.dayStepper() != nullptr) static_cast<QAbstractButton*>(editor.dayStepper()->forwardButton())->click();
  if (editor.startPicker() != nullptr) editor.startPicker()->setTime(QTime(15, 45));
  if (!editor.calendarChips().isEmpty()) editor.calendarChips().back()->click();
}

TEST(AgentCardEditor, everyDraftKindKeepsItsEditsWhenConfirmedAndIsPutBackWhenCancelled) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP", "Asia/Tokyo");
  for (const auto kind : {EditKind::message, EditKind::reply, EditKind::mail, EditKind::event, EditKind::reminder}) {
    for (const bool keep : {true, false}) {
      AgentCardModel model;
      model.setEditTitle("元の名前");
      model.setEditBody("元の本文");
      model.setEditSubject("元の件名");
      // In the reminder run the start moves one day on and then to 15:45, which is 39 h 45 min
      // after the fixed midnight and well before the end at 96 h.
      model.setEditStart(kDay + 10h);
      // Far enough out that a reminder's moved due time stays before it (the model repairs an end that is not
      // after the start when the editor closes).
      model.setEditEnd(kDay + 96h);
      model.setEditHasDue(false);
      model.setEditCalendar("work");
      // Taken before editing begins, so it holds exactly what a cancelled edit has to restore.
      const Draft original = draftOf(model);
      openEditor(model, kind);
      AgentCardEditor editor(model, {{"work", "仕事", true}, {"home", "家族", false}});
      test::layOut(editor);
      editEverything(editor, kind);
      const Draft edited = draftOf(model);
      // Makes sure the inputs changed something. If they hadn't, the kept and the cancelled run
      // would expect the same draft and could not be told apart.
      EXPECT_FALSE(edited == original) << static_cast<int>(kind);
      model.endEditing(keep);
      EXPECT_FALSE(model.editing());
      EXPECT_TRUE(draftOf(model) == (keep ? edited : original))
          << static_cast<int>(kind) << (keep ? " kept" : " cancelled");
    }
  }
}

TEST(AgentCardEditor, drawsNothingWithoutAnEditKind) {
  AgentCardModel model;
  // The model has no edit kind and editing was never begun. The editor must still be constructed
  // and laid out, with no child widgets and a null focused input.
  AgentCardEditor editor(model);
  test::layOut(editor);
  EXPECT_EQ(editor.focusedInput(), nullptr);
  EXPECT_TRUE(editor.findChildren<QWidget*>().isEmpty());
}

}  // namespace agent_card_editor_test
}  // namespace koravo
