/*
 * Checks the widget that picks and hosts the right view for an agent block. A block goes in with a
 * scheduler and, if wanted, a callback and the id of the item being opened; content() is then the
 * view made for it, or null for the empty block. Some list views are wider than their host by
 * overhang() on each side, so geometry is checked against both. A click on a list row travels back
 * out through the callback as that item's id.
 */
#include "ui/agent_cards/agent_block_view.h"

#include "tests/support/manual_scheduler.h"
#include "tests/ui/agent_cards/calendar_fixture.h"
#include "tests/ui/agent_cards/card_test_input.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agenda_block.h"
#include "ui/agent_cards/chat_block.h"
#include "ui/agent_cards/conversation_block.h"
#include "ui/agent_cards/event_draft_block.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/links_block.h"
#include "ui/agent_cards/mail_draft_block.h"
#include "ui/agent_cards/mails_block.h"
#include "ui/agent_cards/merge_check_block.h"
#include "ui/agent_cards/outgoing_block.h"
#include "ui/agent_cards/prs_block.h"
#include "ui/agent_cards/reminder_block.h"
#include "ui/agent_cards/runs_block.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace koravo {
namespace {

// GoogleTest builds a new fixture for each test, so the locale and the scheduler start afresh. The
// views are locals of the test bodies, or children of one, so they are gone before scheduler_,
// which they are given, is destroyed.
class AgentBlockViewTest : public testing::Test {
 protected:
  // Screenshots show the lists as the dispatcher makes them: no row under the pointer.
  AgentBlockViewTest() { test::keepPointerAway(); }

  test::ScopedCardLocale locale_{DisplayLanguage::Japanese, "ja_JP"};
  test::ManualScheduler scheduler_;
};

// The ids matter: the click test expects "m2" from the second row, and the spinner test names "m2"
// as the mail being opened.
std::vector<AgentBlock::MailRow> twoMails() {
  return {{"m1", "佐藤", "見積もりの件", "先日の見積もりですが…", std::nullopt, true},
          {"m2", "Bob", "Lunch?", "Are you free on Friday", std::nullopt, false}};
}

// Each call makes new ids, which is enough here because the lines are only used to see which view
// they get.
std::vector<AgentBlock::ChatLine> someLines() {
  return {{Uuid::random(), "佐藤", "了解です", false, std::nullopt}, {Uuid::random(), "me", "ok", true, std::nullopt}};
}

TEST_F(AgentBlockViewTest, EachBlockGetsItsOwnViewWithoutAFrameOfItsOwn) {
  AgentBlock::EventDraft draft{
      "企画会議", test::wallTime(2026, 12, 17, 10, 0), test::wallTime(2026, 12, 17, 11, 0), "仕事", {}, {}, {}, ""};
  struct Case {
    const char* name;
    AgentBlock block;
    const char* viewClass;
  };
  // className() returns the name with its namespace, so the expected strings carry the koravo::
  // prefix. A new kind of block needs a row here to have its view checked.
  const Case cases[] = {
      {"chat", AgentBlock::chat(someLines()), "koravo::ChatBlock"},
      {"conversation", AgentBlock::conversation(someLines()), "koravo::ConversationBlock"},
      {"outgoing", AgentBlock::outgoing("今向かっています"), "koravo::OutgoingBlock"},
      {"agenda", AgentBlock::agenda({}), "koravo::AgendaBlock"},
      {"event_draft", AgentBlock::eventDraft(draft), "koravo::EventDraftBlock"},
      {"mails", AgentBlock::mails(twoMails()), "koravo::MailsBlock"},
      {"mail_draft", AgentBlock::mailDraft("bob@example.com", "Lunch", "Friday works."), "koravo::MailDraftBlock"},
      {"mail_reply",
       AgentBlock::mailReply({"bob@example.com", "Re: Lunch", "Bob", "Lunch?", "Are you free", "Yes, Friday."}),
       "koravo::MailReplyBlock"},
      {"merge_check",
       AgentBlock::mergeCheck({"koravo", 42, "Fix the card", "fix-card", 10, 2, "CI: passed", "Review: approved",
                               "squash", {}}),
       "koravo::MergeCheckBlock"},
      {"reminder", AgentBlock::reminder("牛乳を買う", std::nullopt), "koravo::ReminderBlock"},
      {"pull_requests",
       AgentBlock::pullRequests({{"p1", "koravo", 42, "Fix the card", "mika", std::nullopt, "open", "passed"}}),
       "koravo::PRsBlock"},
      {"runs", AgentBlock::runs({{"r1", "koravo", "Build", "ci.yml", "main", "success", std::nullopt}}),
       "koravo::RunsBlock"},
      {"links", AgentBlock::links({{"l1", "Wiki", "wiki.example.com", std::nullopt}}), "koravo::LinksBlock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentBlockView view(scheduler_, c.block);
    test::layOut(view);
    // The lines below follow this pointer, so a block that got no view ends the test here.
    ASSERT_NE(view.content(), nullptr);
    EXPECT_STREQ(view.content()->metaObject()->className(), c.viewClass);
    // The two branches keep different rules: without an overhang the content fills the view
    // exactly, and with one it is wider on both sides.
    const int overhang = view.overhang();
    if (overhang == 0) {
      EXPECT_EQ(view.content()->geometry(), view.rect());
      test::expectNothingOutside(view);
    } else {
      // A list reaches 6 points past the view on each side so that its text lines up with the view's edges.
      EXPECT_EQ(overhang, 6);
      // Only the sides move, not top or bottom: in a view 300 points wide the content starts at -6
      // and is 312 wide.
      EXPECT_EQ(view.content()->geometry(), view.rect().adjusted(-6, 0, 6, 0));
      test::expectNothingOutside(*view.content());
      // The list itself may pass the view's edges but its text may not, so each text is checked
      // against the view and not against the wider content.
      for (const CardText* text : view.findChildren<CardText*>()) {
        EXPECT_TRUE(view.rect().contains(test::frameIn(*text, view))) << text->text().toStdString();
      }
    }
    test::saveBlockScreenshot(view, std::string("agent_block_view_") + c.name);
  }
  // The draft's timeline uses 34-point hours, a 38-point gutter and a 6-point inset.
  AgentBlockView view(scheduler_, AgentBlock::eventDraft(draft));
  test::layOut(view);
  // static_cast does no check of its own; it relies on an event draft getting an EventDraftBlock,
  // which the loop above compares by class name.
  const auto* timeline = static_cast<EventDraftBlock*>(view.content())->timeline();
  // Three hours of 34 points plus the inset at top and bottom: 102 + 12 = 114. The draft itself
  // lasts one hour, from 10:00 to 11:00.
  EXPECT_EQ(timeline->height(), 3 * 34 + 12);
  // The first line starts where the gutter ends, lies one inset below the top and runs to the
  // view's right edge.
  EXPECT_EQ(timeline->gridLines().front(), QRectF(38, 6, view.width() - 38, 1));
}

TEST_F(AgentBlockViewTest, ListTextLinesUpWithTheViewAndTheHighlightReachesBeyond) {
  struct Case {
    const char* name;
    AgentBlock block;
    int overhang;
  };
  // Runs are a list too but have no overhang, so the expected value is kept per case and the same
  // formulas serve both kinds.
  const Case cases[] = {
      {"mails", AgentBlock::mails(twoMails()), 6},
      {"pull_requests",
       AgentBlock::pullRequests({{"p1", "koravo", 41, "One", "mika", std::nullopt, "open", std::nullopt},
                                 {"p2", "koravo", 42, "Two", "ren", std::nullopt, "draft", "running"}}),
       6},
      {"links",
       AgentBlock::links(
           {{"l1", "Wiki", "wiki.example.com", std::nullopt}, {"l2", "Grafana", "grafana.example.net", "仕事"}}),
       6},
      {"runs",
       AgentBlock::runs({{"r1", "koravo", "Build", "ci.yml", "main", "success", std::nullopt},
                         {"r2", "koravo", "Test", "ci.yml", "main", "failure", std::nullopt}}),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentBlockView view(scheduler_, c.block);
    // The width is fixed so that edges can be given as numbers: right() is inclusive, so a view
    // 300 points wide ends at 299.
    test::layOut(view, 300);
    EXPECT_EQ(view.width(), 300);
    EXPECT_EQ(view.overhang(), c.overhang);
    const auto* list = view.content()->findChild<CardList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 2);
    for (const CardListRow* row : list->rows()) {
      // The highlight's rectangle is the row; its content starts at the view's left edge and ends at its right.
      const QRect frame = test::frameIn(*row, view);
      EXPECT_EQ(frame.left(), -c.overhang);
      EXPECT_EQ(frame.right(), 299 + c.overhang);
      // contentsRect() leaves out the margins and is relative to the content itself, so it is
      // moved by the row's corner into the view's coordinates. With an overhang of 6 the row spans
      // -6 to 305, and margins of 6 bring the content back to 0 and 299.
      const QRect content = row->content()->contentsRect().translated(frame.topLeft());
      EXPECT_EQ(content.left(), 0);
      EXPECT_EQ(content.right(), 299);
    }
    // The height the view asks for is what its list needs at the widened width.
    EXPECT_EQ(view.height(), view.content()->height());
  }
}

TEST_F(AgentBlockViewTest, NoneDrawsNothingAndTakesNoSpace) {
  // The card is a local and the parent of the widgets made with new below, so they are deleted
  // with it.
  QWidget card;
  auto* stack = new QVBoxLayout(&card);
  // Without margins the first widget starts at 0, which makes the position checked at the end
  // exact.
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  auto* above = new QWidget(&card);
  above->setFixedHeight(20);
  auto* view = new AgentBlockView(scheduler_, AgentBlock::none(), {}, std::nullopt, &card);
  auto* below = new QWidget(&card);
  below->setFixedHeight(20);
  stack->addWidget(above);
  stack->addWidget(view);
  stack->addWidget(below);
  test::layOut(card);
  EXPECT_EQ(view->content(), nullptr);
  // isVisibleTo() asks whether the view would show if the card did, so the answer does not depend
  // on the card being on screen.
  EXPECT_FALSE(view->isVisibleTo(&card));
  // 20 points of the upper widget plus one spacing of 10. The layout leaves out a hidden widget
  // together with its spacing; one that was shown with no height would put this at 40.
  EXPECT_EQ(below->y(), 30);  // one spacing, as if the block were not there
}

TEST_F(AgentBlockViewTest, ListRowsOpenThroughTheCallbackWhenThereIsOne) {
  struct Case {
    const char* name;
    AgentBlock block;
    const char* secondId;
  };
  const Case cases[] = {
      {"links", AgentBlock::links({{"l1", "Wiki", "wiki.example.com", std::nullopt},
                                   {"l2", "Grafana", "grafana.example.net", "仕事"}}),
       "l2"},
      {"mails", AgentBlock::mails(twoMails()), "m2"},
      {"pull_requests",
       AgentBlock::pullRequests({{"p1", "koravo", 41, "One", "mika", std::nullopt, "open", std::nullopt},
                                 {"p2", "koravo", 42, "Two", "ren", std::nullopt, "draft", "running"}}),
       "p2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the view, whose callback holds a reference to it, so it is destroyed after
    // the view.
    std::vector<std::string> opened;
    AgentBlockView view(scheduler_, c.block, [&](const std::string& id) { opened.push_back(id); });
    test::layOut(view);
    const auto* list = view.content()->findChild<CardList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 2);
    // The point is in the row's own coordinates. The second row is clicked so that a view
    // reporting the first item whatever was hit would fail.
    QTest::mouseClick(list->rows()[1], Qt::LeftButton, {}, QPoint(20, 10));
    // Comparing the whole list shows that one click opens one item, once, and with the right id.
    EXPECT_EQ(opened, std::vector<std::string>{c.secondId});

    // Without a callback the rows are shown and a click does nothing.
    AgentBlockView closed(scheduler_, c.block);
    test::layOut(closed);
    const auto* closedList = closed.content()->findChild<CardList*>();
    ASSERT_EQ(closedList->rows().size(), 2);
    QTest::mouseClick(closedList->rows()[0], Qt::LeftButton, {}, QPoint(20, 10));
    // Still the single id from the first view: the click on the second one reached no callback.
    EXPECT_EQ(opened.size(), 1U);
  }
}

TEST_F(AgentBlockViewTest, TheItemBeingOpenedShowsItsSpinner) {
  // The callback is left empty because the id of the item being opened comes after it in the
  // parameters. The second mail is named, so a spinner tied to the first row would show up in the
  // screenshot.
  AgentBlockView mails(scheduler_, AgentBlock::mails(twoMails()), {}, std::string("m2"));
  test::layOut(mails);
  EXPECT_NE(static_cast<MailsBlock*>(mails.content())->openingSpinner(), nullptr);
  // The same mails without an id are the counterpart: the spinner must come from the id and not
  // from the list itself.
  AgentBlockView idle(scheduler_, AgentBlock::mails(twoMails()));
  test::layOut(idle);
  EXPECT_EQ(static_cast<MailsBlock*>(idle.content())->openingSpinner(), nullptr);
  test::saveBlockScreenshot(mails, "agent_block_view_mails_opening");
}

}  // namespace
}  // namespace koravo
