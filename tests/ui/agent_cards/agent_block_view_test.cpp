#include "ui/agent_cards/agent_block_view.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "tests/ui/agent_cards/calendar_fixture.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agenda_block.h"
#include "ui/agent_cards/chat_block.h"
#include "ui/agent_cards/conversation_block.h"
#include "ui/agent_cards/event_draft_block.h"
#include "ui/agent_cards/links_block.h"
#include "ui/agent_cards/outgoing_block.h"
#include "ui/agent_cards/reminder_block.h"

namespace koravo {
namespace {

class AgentBlockViewTest : public testing::Test {
 protected:
  test::ScopedCardLocale locale_{DisplayLanguage::Japanese, "ja_JP"};
};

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
  const Case cases[] = {
      {"chat", AgentBlock::chat(someLines()), "koravo::ChatBlock"},
      {"conversation", AgentBlock::conversation(someLines()), "koravo::ConversationBlock"},
      {"outgoing", AgentBlock::outgoing("今向かっています"), "koravo::OutgoingBlock"},
      {"agenda", AgentBlock::agenda({}), "koravo::AgendaBlock"},
      {"event_draft", AgentBlock::eventDraft(draft), "koravo::EventDraftBlock"},
      {"links", AgentBlock::links({{"l1", "Wiki", "wiki.example.com", std::nullopt}}), "koravo::LinksBlock"},
      {"reminder", AgentBlock::reminder("牛乳を買う", std::nullopt), "koravo::ReminderBlock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentBlockView view(c.block);
    test::layOut(view);
    ASSERT_NE(view.content(), nullptr);
    EXPECT_STREQ(view.content()->metaObject()->className(), c.viewClass);
    EXPECT_EQ(view.content()->geometry(), view.rect());
    test::expectNothingOutside(view);
    test::saveBlockScreenshot(view, std::string("agent_block_view_") + c.name);
  }
  // The draft's timeline uses 34-point hours, a 38-point gutter and a 6-point inset.
  AgentBlockView view(AgentBlock::eventDraft(draft));
  test::layOut(view);
  const auto* timeline = static_cast<EventDraftBlock*>(view.content())->timeline();
  EXPECT_EQ(timeline->height(), 3 * 34 + 12);
  EXPECT_EQ(timeline->gridLines().front(), QRectF(38, 6, view.width() - 38, 1));
}

TEST_F(AgentBlockViewTest, NoneDrawsNothingAndTakesNoSpace) {
  QWidget card;
  auto* stack = new QVBoxLayout(&card);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  auto* above = new QWidget(&card);
  above->setFixedHeight(20);
  auto* view = new AgentBlockView(AgentBlock::none(), {}, std::nullopt, &card);
  auto* below = new QWidget(&card);
  below->setFixedHeight(20);
  stack->addWidget(above);
  stack->addWidget(view);
  stack->addWidget(below);
  test::layOut(card);
  EXPECT_EQ(view->content(), nullptr);
  EXPECT_FALSE(view->isVisibleTo(&card));
  EXPECT_EQ(below->y(), 30);  // one spacing, as if the block were not there
}

TEST_F(AgentBlockViewTest, LinkRowsOpenThroughTheCallbackWhenThereIsOne) {
  const AgentBlock block = AgentBlock::links(
      {{"l1", "Wiki", "wiki.example.com", std::nullopt}, {"l2", "Grafana", "grafana.example.net", "仕事"}});
  std::vector<std::string> opened;
  AgentBlockView view(block, [&](const std::string& id) { opened.push_back(id); });
  test::layOut(view);
  const auto rows = static_cast<LinksBlock*>(view.content())->rows();
  QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(opened, std::vector<std::string>{"l2"});

  AgentBlockView closed(block);
  test::layOut(closed);
  QTest::mouseClick(static_cast<LinksBlock*>(closed.content())->rows()[0], Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(opened.size(), 1U);
}

}  // namespace
}  // namespace koravo
