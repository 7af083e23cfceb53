/*
 * Checks the draft card and the reply card that wraps one. MailDraftBlock puts recipient, subject
 * and a shortened body into a rounded box; MailReplyBlock exposes the same kind of box through
 * draftBox() and adds a quotation of the original mail below it. Each test builds a block under a
 * fixed locale and lays it out before reading shown lines or frames, because both depend on the
 * final width.
 */
#include "ui/agent_cards/mail_draft_block.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace mail_draft_block_test {

// Builds numbered lines joined by newlines with none at the end: 3 gives 行1, 行2 and 行3, and 0
// gives an empty string.
std::string lines(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += (i > 1 ? "\n" : "") + std::string("行") + std::to_string(i);
  return out;
}

TEST(MailDraftBlock, boxShowsRecipientSubjectAndTheFirstEightBodyLines) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  MailDraftBlock block("tanaka@example.com", "明日の打ち合わせ", lines(10));
  test::layOut(block);
  EXPECT_EQ(block.toLabel()->text(), "宛先");
  EXPECT_EQ(block.subjectLabel()->text(), "件名");
  EXPECT_EQ(block.toView()->text(), "tanaka@example.com");
  EXPECT_EQ(block.subjectView()->text(), "明日の打ち合わせ");
  EXPECT_EQ(block.toLabel()->width(), 28) << "the Japanese label column";
  EXPECT_EQ(block.toLabel()->colour(), AgentCardPalette::tertiary());
  EXPECT_EQ(block.toView()->font().weight(), QFont::Medium);
  // Ten lines go in and eight are shown. shownLines() reports what is visible after the cut, while
  // text() is used above for the values.
  const QStringList body = block.bodyView()->shownLines();
  ASSERT_EQ(body.size(), 8);
  // Comparing only the start leaves room for whatever the cut adds to the end of the last shown
  // line.
  EXPECT_TRUE(body[0].startsWith("行1"));
  EXPECT_TRUE(body[7].startsWith("行8"));
  EXPECT_TRUE(block.bodyView()->isTruncated());
  EXPECT_EQ(block.box()->findChildren<CardDivider*>().size(), 2);
  EXPECT_EQ(block.box()->radius(), 10);
  EXPECT_EQ(block.box()->fill(), AgentCardPalette::fill());
  // frameIn gives both frames in the block's coordinates, so the box and a label nested inside it
  // can be compared directly.
  const QRect box = test::frameIn(*block.box(), block);
  EXPECT_EQ(test::frameIn(*block.toLabel(), block).left(), box.left() + 10) << "padded 10 inside the box";
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "mail_draft_block_ten_lines");
}

TEST(MailDraftBlock, englishLabelsTakeTheWiderColumnAndLongValuesStayOnOneLine) {
  test::ScopedCardLocale locale(DisplayLanguage::English, "en_US");
  std::string subject;
  for (int i = 0; i < 10; ++i) subject += "Follow-up on the quarterly planning meeting ";
  MailDraftBlock block("a-very-long-recipient-name.with.many.parts@subdomain.example.co.jp", subject, "Thanks!");
  test::layOut(block);
  // The label column depends on the language: 46 here against 28 in Japanese.
  EXPECT_EQ(block.toLabel()->width(), 46);
  EXPECT_EQ(block.subjectView()->shownLines().size(), 1);
  EXPECT_TRUE(block.subjectView()->isTruncated());
  EXPECT_EQ(block.bodyView()->shownLines(), QStringList{"Thanks!"});
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "mail_draft_block_english_long");
}

TEST(MailReplyBlock, quotesTheOriginalBelowTheDraftAndLeavesOutAnEmptyLine) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  // Values go in by position: recipient, subject, the original's sender, its subject, its quoted
  // line, and last the draft body. Swapping two strings would still compile.
  const AgentBlock::MailReplyDraft withLine{"鈴木 花子 <suzuki@example.com>",
                                            "Re: 見積もりの件",
                                            "鈴木 花子",
                                            "見積もりの件",
                                            "来週中にお返事いただけますか。",
                                            "承知しました。来週水曜までにお送りします。"};
  MailReplyBlock block(withLine);
  test::layOut(block);
  EXPECT_EQ(block.draftBox()->toView()->text(), "鈴木 花子 <suzuki@example.com>");
  EXPECT_EQ(block.draftBox()->bodyView()->text(), "承知しました。来週水曜までにお送りします。");
  EXPECT_EQ(block.quotationHeading()->text(), "元のメール");
  EXPECT_EQ(block.quotationLine()->text(), "鈴木 花子・見積もりの件");
  EXPECT_EQ(block.quotationLine()->colour(), AgentCardPalette::secondary());
  ASSERT_NE(block.originalLineView(), nullptr);
  EXPECT_EQ(block.originalLineView()->text(), "来週中にお返事いただけますか。");
  const QRect box = test::frameIn(*block.draftBox(), block);
  const QRect quote = test::frameIn(*block.quotation(), block);
  // QRect::bottom() is the last row inside the rectangle, so 1 is added before the gap of 8: a box
  // ending at row 99 puts the quotation at 108.
  EXPECT_EQ(quote.top(), box.bottom() + 1 + 8);
  EXPECT_EQ(test::frameIn(*block.quotationLine(), block).left(), 10) << "the quotation is inset 10";
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "mail_reply_block");

  // Works on a copy, so only the original line differs from the first block.
  auto withoutLine = withLine;
  withoutLine.originalLine.clear();
  MailReplyBlock bare(withoutLine);
  test::layOut(bare);
  EXPECT_EQ(bare.originalLineView(), nullptr);
  // Comparing the full list of texts also proves that no empty third line is left behind.
  EXPECT_EQ(test::textsOf(*bare.quotation()), (std::vector<std::string>{"元のメール", "鈴木 花子・見積もりの件"}));
  test::saveBlockScreenshot(bare, "mail_reply_block_no_original_line");
}

}  // namespace mail_draft_block_test
}  // namespace koravo
