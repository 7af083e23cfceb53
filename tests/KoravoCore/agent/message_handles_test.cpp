/*
 * Checks how written phone numbers and e-mail addresses become message handles. Phone
 * normalisation depends on the region: JP turns a leading 0 into +81, while another region keeps
 * the bare digits. The list test builds on that, because repeats are found on the normalised value
 * and not on the spelling.
 */
#include "KoravoCore/agent/message_handles.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(MessageHandles, NormalizedPhoneTable) {
  struct Case {
    const char* written;
    const char* region;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"090-1234-5678", "JP", "+819012345678"},
      {"03-1234-5678", "JP", "+81312345678"},
      {"＋８１ ９０-１２３４-５６７８", "JP", "+819012345678"},
      {"+1 (415) 555-0100", "JP", "+14155550100"},
      {"090-1234-5678", "US", "09012345678"},
      {"03-1234-5678", "US", "0312345678"},
      {"090-1234-5678", "jp", "09012345678"},  // the region is compared exactly
      {"1234", "JP", std::nullopt},
      {"内線12", "JP", std::nullopt},
      {"", "JP", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageHandles::normalizedPhone(c.written, c.region), c.expected) << c.written << " " << c.region;
  }
}

TEST(MessageHandles, OrderFlagsRepeatsAndLimit) {
  using H = MessageHandle;
  const std::vector<std::string> phones = {" 03-1234-5678 ", "090-1234-5678", "+81 90 1234 5678", "1234"};
  const std::vector<std::string> emails = {" Hanako@Example.jp", "hanako@example.jp", ""};
  // Flagged phones come first, then e-mails, then the unflagged phones, whatever the input order.
  // "090-1234-5678" and "+81 90 1234 5678" both normalise to +819012345678, so one handle remains,
  // with the first spelling as its text. The e-mail repeat differs only in case and is dropped
  // too, "1234" yields no handle, and outer spaces are trimmed.
  EXPECT_EQ(MessageHandles::handles(emails, phones, "JP", 10),
            (std::vector<H>{{"+819012345678", "090-1234-5678", true},
                            {"Hanako@Example.jp", "Hanako@Example.jp", true},
                            {"+81312345678", "03-1234-5678", false}}));
  EXPECT_EQ(MessageHandles::handles(emails, phones, "JP", 2).size(), 2u);
  EXPECT_EQ(MessageHandles::handles(emails, phones, "JP", 2).back().value, "Hanako@Example.jp");
  EXPECT_TRUE(MessageHandles::handles(emails, phones, "JP", 0).empty());
  EXPECT_TRUE(MessageHandles::handles({}, {}, "JP", 5).empty());
  EXPECT_EQ(MessageHandles::handles({}, {"090-1234-5678", "03-1234-5678", "+1 (415) 555-0100"}, "US", 5),
            (std::vector<H>{{"09012345678", "090-1234-5678", true},
                            {"+14155550100", "+1 (415) 555-0100", true},
                            {"0312345678", "03-1234-5678", false}}));
}

}  // namespace
}  // namespace koravo
