/*
 * Checks the opened-mail view and the HTML its body is built from. A shared mail() fixture fills a
 * MailDetail, a MailDetailView is built on it and laid out, and the tests then read its child
 * views: text, wrapping, and whether optional lines exist. The last test calls StyledBody::html
 * directly, without a widget, to pin the escaping.
 */
#include "ui/agent_cards/mail_detail_view.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/styled_body.h"

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace mail_detail_view_test {

using namespace std::chrono_literals;

// 2026-12-16 14:05 in Tokyo.
const AgentInstant kDate = AgentInstant(std::chrono::seconds(1'797'397'500));

AgentBlock::MailDetail mail(std::optional<std::string> to, std::string subject) {
  AttributedString body;
  body.append("田中様\n\nお世話になっております。資料は ");
  AttributedString::Attributes link;
  // The address holds &, < and >, characters that need escaping once the body becomes HTML.
  link.link = "https://example.com/a?b=1&c=<2>";
  body.append("こちら", link);
  AttributedString::Attributes strong;
  strong.strong = true;
  body.append(" です。", strong);
  return {"id-1", "田中 太郎", std::move(to), std::move(subject), kDate, body};
}

TEST(MailDetailView, headerShowsSenderDateAndRecipientAboveTheWrappedSubject) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  std::string subject;
  // Six copies are too long for one line, so the wrapping checks below have something to wrap.
  for (int i = 0; i < 6; ++i) subject += "来期の予算計画と人員配置についてのご相談";
  MailDetailView view(mail("me@example.com", subject));
  test::layOut(view);
  EXPECT_EQ(view.fromView()->text(), "田中 太郎");
  ASSERT_NE(view.dateView(), nullptr);
  EXPECT_EQ(view.dateView()->text(), "12月16日 14:05");
  ASSERT_NE(view.recipientView(), nullptr);
  EXPECT_EQ(view.recipientView()->text(), "宛先: me@example.com");
  EXPECT_GT(view.subjectView()->shownLines().size(), 1) << "the subject wraps";
  EXPECT_FALSE(view.subjectView()->isTruncated());
  // The view must get at least the height its wrapped text needs at its final width, or the lower
  // lines would be clipped.
  EXPECT_GE(view.subjectView()->height(), view.subjectView()->heightForWidth(view.subjectView()->width()));
  EXPECT_TRUE(view.bodyView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_FALSE(view.bodyView()->openExternalLinks());
  test::expectNothingOutside(view);
  test::saveBlockScreenshot(view, "mail_detail_view");
}

TEST(MailDetailView, noRecipientLineWhenAbsentOrEmptyAndNoDateWhenAbsent) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  // An absent recipient and a present but empty one must both leave the view out, not show a bare
  // label.
  for (const auto& to : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    auto m = mail(to, "件名");
    m.date.reset();
    MailDetailView view(m);
    test::layOut(view);
    EXPECT_EQ(view.recipientView(), nullptr);
    EXPECT_EQ(view.dateView(), nullptr);
    EXPECT_EQ(view.fromView()->shownLines().size(), 1);
    // Tests whether the optional holds a value, not whether the text is empty, so "" takes the
    // first name.
    test::saveBlockScreenshot(view, to ? "mail_detail_view_empty_recipient" : "mail_detail_view_no_recipient");
  }
}

TEST(StyledBody, keepsEmphasisAndLinksAndEscapesEveryCharacter) {
  AttributedString body;
  body.append("<script>alert(1)</script> & more\nnext");
  AttributedString::Attributes a;
  // Unescaped, the quote and bracket in this value would end the href attribute and the tag early.
  a.link = "javascript:\"><b>x";
  a.emphasis = true;
  body.append("link", a);
  const QString html = StyledBody::html(body);
  EXPECT_FALSE(html.contains("<script>"));
  EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more<br>next"));
  EXPECT_TRUE(html.contains("href=\"javascript:&quot;&gt;&lt;b&gt;x\""));
  // The match shows that the italic tag sits directly around the text, inside any anchor.
  EXPECT_TRUE(html.contains("<i>link</i>"));
}

}  // namespace mail_detail_view_test
}  // namespace koravo
