/*
 * Checks which mails pass a filter made of an unread flag, sender terms, general terms and a free
 * query. One fixed mail is run against each row, and the conditions are combined with "and", so an
 * empty filter matches.
 */
#include "KoravoCore/agent/mail_matching.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(MailMatching, QueryTable) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* what;
    bool unread;
    bool unreadOnly;
    Strings fromTerms;
    Strings terms;
    std::optional<std::string> query;
    bool matches;
  };
  // The mail: from "Tanaka Taro <taro@acme.co.jp>", subject "Invoice for ＡＣＭＥ 請求書".
  const Case cases[] = {
      {"no conditions", false, false, {}, {}, std::nullopt, true},
      {"read mail, unread only", false, true, {}, {}, std::nullopt, false},
      {"unread mail, unread only", true, true, {}, {}, std::nullopt, true},
      {"full-width from-term", false, false, {"ｔａｎａｋａ"}, {}, std::nullopt, true},
      {"from-term only in the subject", false, false, {"invoice"}, {}, std::nullopt, false},
      {"the same word as a term", false, false, {}, {"INVOICE"}, std::nullopt, true},
      {"term across sender and subject", false, false, {}, {"jp> invoice"}, std::nullopt, true},
      {"full-width subject, ASCII term", false, false, {}, {"acme 請求書"}, std::nullopt, true},
      {"every term must occur", false, false, {}, {"acme", "領収書"}, std::nullopt, false},
      {"query words anywhere", false, false, {}, {}, "請求書  taro", true},
      {"query word missing", false, false, {}, {}, "請求書 suzuki", false},
      {"query of spaces only", false, false, {}, {}, "　 ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailMatching::matches("Tanaka Taro <taro@acme.co.jp>", "Invoice for ＡＣＭＥ 請求書", c.unread,
                                    c.unreadOnly, c.fromTerms, c.terms, c.query),
              c.matches)
        << c.what;
  }
}

}  // namespace
}  // namespace koravo
