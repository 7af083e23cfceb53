/*
 * Checks how a conversation is drawn: the user's turns as small bubbles at the trailing edge, the
 * agent's as plain text over the full width. Blocks are built from turn() lines, laid out at card
 * width and then measured through rows(). The tests also pin the limits, which differ by speaker:
 * a user's text is cut, an agent's grows.
 */
#include "ui/agent_cards/conversation_block.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

// The sender name follows from isMe, and no turn carries a note.
AgentBlock::ChatLine turn(std::string text, bool isMe) {
  return {Uuid::random(), isMe ? "me" : "agent", std::move(text), isMe, std::nullopt};
}

class ConversationBlockTest : public testing::Test {
 protected:
  test::ScopedCardLocale locale_{DisplayLanguage::Japanese, "ja_JP"};
};

TEST_F(ConversationBlockTest, UserLinesAreSmallTrailingBubblesAndAgentLinesPlainText) {
  std::string answer;
  for (int i = 0; i < 12; ++i) answer += "明日の予定は三件です。10時から定例、13時から来客、16時から面談があります。";
  ConversationBlock block({turn("明日の予定は？", true), turn(answer, false), turn("ありがとう", true)});
  test::layOut(block);
  ASSERT_EQ(block.rows().size(), 3U);
  const auto& mine = block.rows()[0];
  // Must stop the test when null, as the bubble is dereferenced below; an agent's row has none.
  ASSERT_NE(mine.bubble, nullptr);
  EXPECT_EQ(mine.text->colour(), AgentCardPalette::secondary());
  EXPECT_EQ(mine.bubble->fill(), AgentCardPalette::fill());
  EXPECT_EQ(mine.bubble->radius(), 13);
  const QRect bubble = test::frameIn(*mine.bubble, block);
  EXPECT_EQ(bubble.right(), block.rect().right());
  EXPECT_LE(bubble.width(), ConversationBlock::kUserBubbleMaxWidth);
  EXPECT_EQ(test::frameIn(*mine.text, block).left() - bubble.left(), 11);

  const auto& agent = block.rows()[1];
  EXPECT_EQ(agent.bubble, nullptr);
  EXPECT_EQ(agent.text->colour(), AgentCardPalette::text());
  // A limit of 0 means no limit, which the next two checks confirm: nothing is cut and more than
  // ten lines show.
  EXPECT_EQ(agent.text->maxLines(), 0);
  EXPECT_FALSE(agent.text->isTruncated());  // grows to show all of it
  EXPECT_GT(agent.text->shownLines().size(), 10);
  EXPECT_EQ(test::frameIn(*agent.text, block).left(), 0);
  EXPECT_EQ(test::frameIn(*agent.text, block).width(), block.width());
  // Measured from the bottom of the user's bubble in row 0 to the top of the agent's text in row
  // 1.
  EXPECT_EQ(test::frameIn(*block.rows()[1].text, block).top() - bubble.bottom() - 1, 12);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "conversation_block");
}

TEST_F(ConversationBlockTest, KeepsTheLastTwelveLinesAndCutsLongUserLinesAtThree) {
  std::vector<AgentBlock::ChatLine> lines;
  for (int i = 0; i < 20; ++i) lines.push_back(turn("line " + std::to_string(i), i % 2 == 0));
  std::string longRequest;
  for (int i = 0; i < 30; ++i) longRequest += "please reschedule the meeting with the whole design team ";
  lines.push_back(turn(longRequest, true));
  ConversationBlock block(lines);
  test::layOut(block);
  ASSERT_EQ(block.rows().size(), 12U);
  // There are 20 short lines plus the long one, so 21 in all; the last 12 are indexes 9 to 20.
  EXPECT_EQ(block.rows().front().id, lines[9].id);
  EXPECT_EQ(block.rows().back().id, lines.back().id);
  // The long request is the user's, so it stops at three lines.
  EXPECT_EQ(block.rows().back().text->shownLines().size(), 3);
  EXPECT_TRUE(block.rows().back().text->isTruncated());
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "conversation_block_many");

  ConversationBlock empty({});
  test::layOut(empty);
  EXPECT_EQ(empty.height(), 0);
}

}  // namespace
}  // namespace koravo
