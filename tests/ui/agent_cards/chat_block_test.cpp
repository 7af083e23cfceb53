/*
 * Builds chat blocks from hand-made lines and checks who is labelled, where the bubbles sit, which
 * lines are dropped and how long content is cut. Each test creates a block, lays it out with the
 * shared layOut step and then reads rows(), whose frames mean something only after that step. Rows
 * are matched to their source lines by id. Blocks with content are saved as screenshots at the
 * end.
 */
#include "ui/agent_cards/chat_block.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/bubble.h"
#include "ui/agent_cards/card_text.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

// Each call draws a fresh random id, so lines with the same sender can still be told apart when
// rows are matched to them.
AgentBlock::ChatLine chatLine(std::string sender, std::string text, bool isMe = false,
                              std::optional<std::string> note = std::nullopt) {
  return {Uuid::random(), std::move(sender), std::move(text), isMe, std::move(note)};
}

// A row without a sender label gives "-", so one comparison covers both which rows are labelled
// and with what.
std::vector<std::string> senderLabels(const ChatBlock& block) {
  std::vector<std::string> out;
  for (const auto& row : block.rows()) out.push_back(row.sender ? row.sender->text().toStdString() : "-");
  return out;
}

class ChatBlockTest : public testing::Test {
 protected:
  // Set before the test body and put back after it, even when a failed ASSERT leaves the body
  // early.
  test::ScopedCardLocale locale_{DisplayLanguage::Japanese, "ja_JP"};
};

TEST_F(ChatBlockTest, ARunOfLinesFromOneSenderIsLabelledOnceAndTheUsersLinesNever) {
  const std::vector<AgentBlock::ChatLine> lines = {
      chatLine("佐藤", "おはようございます"),          chatLine("佐藤", "今日の会議ですが"),
      chatLine("佐藤", "15時からで大丈夫ですか？"),    chatLine("自分", "はい、大丈夫です", true),
      chatLine("佐藤", "ありがとうございます"),        chatLine("田中", "私も参加します"),
      chatLine("自分", "IMG_0001.HEIC", true, "既読"),
  };
  ChatBlock block(lines);
  test::layOut(block);
  // The fifth line is labelled again because the user's line before it ended the first run.
  EXPECT_EQ(senderLabels(block), (std::vector<std::string>{"佐藤", "-", "-", "-", "佐藤", "田中", "-"}));
  ASSERT_EQ(block.rows().size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(block.rows()[i].id, lines[i].id);
  // The user's lines sit at the trailing edge, the others at the leading edge.
  for (const auto& row : block.rows()) {
    const QRect bubble = test::frameIn(*row.bubble, block);
    // Whose line it is gets read from the look of the bubble: a stronger fill or an attachment.
    // That holds for this data, where the one attachment is the user's.
    const bool mine = row.bubble->fill().alphaF() > 0.2F || row.bubble->isAttachment();
    if (mine)
      EXPECT_EQ(bubble.right(), block.rect().right());
    else
      EXPECT_EQ(bubble.left(), 0);
    EXPECT_LE(bubble.width(), Bubble::kMaxWidth);
  }
  const auto& last = block.rows().back();
  EXPECT_TRUE(last.bubble->isAttachment());
  ASSERT_NE(last.note, nullptr);
  EXPECT_EQ(last.note->text().toStdString(), "既読");
  EXPECT_EQ(test::frameIn(*last.note, block).right(), block.rect().right());
  // Rows are 6 points apart and each row's parts 2 points apart.
  const QRect first = test::frameIn(*block.rows()[0].column, block);
  const QRect second = test::frameIn(*block.rows()[1].column, block);
  // QRect::bottom() is the last pixel row inside, hence the extra 1: a bottom of 49 and a top of
  // 56 leave a gap of 6.
  EXPECT_EQ(second.top() - first.bottom() - 1, 6);
  EXPECT_EQ(
      test::frameIn(*block.rows()[0].bubble, block).top() - test::frameIn(*block.rows()[0].sender, block).bottom() - 1,
      2);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "chat_block");
}

TEST_F(ChatBlockTest, OnlyTheLastThirtyLinesAreShownAndTheFirstShownIsLabelled) {
  std::vector<AgentBlock::ChatLine> lines;
  for (int i = 1; i <= 31; ++i) lines.push_back(chatLine("鈴木", "メッセージ " + std::to_string(i)));
  ChatBlock block(lines);
  test::layOut(block);
  ASSERT_EQ(block.rows().size(), 30U);
  // With 31 lines and room for 30, lines[0] is dropped. The texts count from 1, so lines[1] reads
  // "メッセージ 2".
  EXPECT_EQ(block.rows().front().id, lines[1].id);
  EXPECT_EQ(block.rows().back().id, lines[30].id);
  ASSERT_NE(block.rows().front().sender, nullptr);  // the hidden line before had the same sender
  for (std::size_t i = 1; i < block.rows().size(); ++i) EXPECT_EQ(block.rows()[i].sender, nullptr);
  EXPECT_EQ(block.rows().front().bubble->label()->text().toStdString(), "メッセージ 2");
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "chat_block_many");
}

TEST_F(ChatBlockTest, EmptyAndVeryLongContentStayInsideTheCard) {
  ChatBlock empty({});
  test::layOut(empty);
  EXPECT_TRUE(empty.rows().empty());
  // layOut starts with a height of 10, so the 0 comes from the height the block itself asks for.
  EXPECT_EQ(empty.height(), 0);

  const std::string longName(200, 'N');
  std::string longJapanese;
  for (int i = 0; i < 40; ++i) longJapanese += "とても長い日本語のメッセージです。";
  std::string longEnglish;
  for (int i = 0; i < 40; ++i) longEnglish += "A very long English message without end ";
  ChatBlock block({chatLine(longName, longJapanese, false, longEnglish),
                   chatLine("me", longEnglish, true, longJapanese),
                   chatLine("x", "Supercalifragilisticexpialidocious_" + std::string(300, 'z'))});
  test::layOut(block);
  for (const auto& row : block.rows()) {
    EXPECT_LE(row.bubble->label()->shownLines().size(), 4);
    EXPECT_TRUE(row.bubble->label()->isTruncated());
  }
  EXPECT_TRUE(block.rows()[0].sender->isTruncated());
  EXPECT_GT(block.rows()[0].note->shownLines().size(), 1);  // a note wraps without a limit
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "chat_block_long");
}

}  // namespace
}  // namespace koravo
