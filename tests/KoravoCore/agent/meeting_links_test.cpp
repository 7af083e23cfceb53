/*
 * Checks the parts needed to join a meeting from a spoken request: choosing calendar entries,
 * finding meeting links in text, and picking the browser profile that was meant.
 * MeetingSchedule::candidates takes either the current time or a chosen day or time. MeetingLink
 * accepts addresses by service and also pulls them out of descriptions, where HTML entities have
 * to be decoded. MeetingProfileMatch compares what was said with profile names first and with
 * words for an organisation after that.
 */
#include "KoravoCore/agent/meeting_links.h"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace koravo {
namespace {

using Entry = MeetingSchedule::Entry;

// Minutes after 2026-12-16 00:00 JST.
AgentInstant jst(int minutes) {
  // The constant is the instant of that midnight in milliseconds since the epoch, so jst(600) is
  // 10:00 and negative minutes fall on the day before.
  return AgentInstant(std::chrono::milliseconds(1'797'346'800'000LL)) + std::chrono::minutes(minutes);
}

std::vector<std::string> ids(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    out.push_back(e.id);
  }
  return out;
}

TEST(MeetingSchedule, CurrentAndNext) {
  // All entries except "running" and "c" start at 10:00 or have no start, so the flags alone must
  // keep the all-day, cancelled and declined ones out. "b" is listed before "a" to show that the
  // result is sorted.
  const std::vector<Entry> entries = {
      {"b", jst(600), jst(660)},          {"a", jst(600), jst(630)},
      {"c", jst(601), jst(700)},          {"running", jst(540), jst(610)},
      {"allday", jst(600), jst(700), true}, {"cancelled", jst(600), jst(700), false, true},
      {"declined", jst(600), jst(700), false, false, true}, {"nostart", std::nullopt, jst(700)},
  };
  EXPECT_EQ(ids(MeetingSchedule::candidates(entries, true, jst(600))),
            (std::vector<std::string>{"running", "a", "b"}));  // a and b started exactly now
  // Without running meetings, the result is the group sharing the earliest start not before now.
  // "c" starts a minute later, so it appears once now has passed 10:00 by a second.
  EXPECT_EQ(ids(MeetingSchedule::candidates(entries, false, jst(600))), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ids(MeetingSchedule::candidates(entries, false, jst(600) + std::chrono::seconds(1))),
            (std::vector<std::string>{"c"}));
  EXPECT_TRUE(MeetingSchedule::candidates(entries, true, jst(800)).empty());
}

TEST(MeetingSchedule, BySelection) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar adopts the zone object, so it must not be deleted here.
  icu::GregorianCalendar tokyo(icu::TimeZone::createTimeZone("Asia/Tokyo"), status);
  const std::vector<Entry> entries = {
      {"early", jst(570), jst(630)},       {"ten", jst(600), jst(660)},
      {"overnight", jst(-30), jst(30)},    {"endsAtMidnight", jst(-60), jst(0)},
      {"empty", jst(700), jst(700)},
  };
  // With a time given, an exact start wins: at 10:00 "early" is still running but only "ten" is
  // returned. At 10:15 nothing starts, so both running entries come back.
  EXPECT_EQ(ids(MeetingSchedule::candidates(entries, {jst(600), true}, tokyo)), (std::vector<std::string>{"ten"}));
  EXPECT_EQ(ids(MeetingSchedule::candidates(entries, {jst(615), true}, tokyo)),
            (std::vector<std::string>{"early", "ten"}));
  // With a day alone, entries that overlap the day are returned. One that ends exactly at its
  // first midnight does not, and one of zero length is left out.
  EXPECT_EQ(ids(MeetingSchedule::candidates(entries, {jst(540), false}, tokyo)),
            (std::vector<std::string>{"overnight", "early", "ten"}));
}

TEST(MeetingLinks, UrlTable) {
  struct Case {
    const char* url;
    std::optional<MeetingLink::Service> service;
  };
  // The host is compared without case, but the Meet code must be lower case. The scheme must be
  // https, with no user part and no port other than 443. Zoom hosts match as a whole or after a
  // dot, so notzoom.us fails. Paths under /j/ and /s/ need a numeric id, and a two-character
  // personal name is refused.
  const Case cases[] = {
      {"https://meet.google.com/abc-defg-hij", MeetingLink::Service::Meet},
      {"https://MEET.google.com/abc-defg-hij/", MeetingLink::Service::Meet},
      {"https://meet.google.com/ABC-defg-hij", std::nullopt},
      {"https://meet.google.com:8443/abc-defg-hij", std::nullopt},
      {"https://meet.google.com:443/abc-defg-hij", MeetingLink::Service::Meet},
      {"https://user@meet.google.com/abc-defg-hij", std::nullopt},
      {"http://meet.google.com/abc-defg-hij", std::nullopt},
      {"https://us02web.zoom.us/j/81234567890?pwd=abc", MeetingLink::Service::Zoom},
      {"https://zoom.com/s/123/extra", MeetingLink::Service::Zoom},
      {"https://zoom.us/j/abc", std::nullopt},
      {"https://zoom.us/my/taro.yamada", MeetingLink::Service::Zoom},
      {"https://zoom.us/my/t1", std::nullopt},
      {"https://notzoom.us/j/123", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto link = MeetingLink::fromUrl(c.url);
    EXPECT_EQ(link ? std::optional(link->service) : std::nullopt, c.service) << c.url;
  }
}

TEST(MeetingLinks, LinksInTextsAndEntities) {
  // The Meet address occurs in two texts but is returned once, at its first place. Full-width
  // brackets and the comma after an address end it, and &amp; is decoded before the link is
  // stored.
  const auto found = MeetingLink::links({"会議はこちら（https://meet.google.com/abc-defg-hij）。",
                                         "Join: https://zoom.us/j/123?a=1&amp;b=2, or https://meet.google.com/abc-defg-hij",
                                         "<a href=\"https://example.com/j/1\">x</a>"});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (MeetingLink{MeetingLink::Service::Meet, "https://meet.google.com/abc-defg-hij"}));
  EXPECT_EQ(found[1], (MeetingLink{MeetingLink::Service::Zoom, "https://zoom.us/j/123?a=1&b=2"}));

  // Decoding is a single pass, so the result of one entity is not read again as part of another.
  EXPECT_EQ(decodeHTMLEntities("&amp;amp;"), "&amp;");
  EXPECT_EQ(decodeHTMLEntities("&lt;b&gt; &quot;x&quot; &apos;"), "<b> \"x\" '");
  EXPECT_EQ(decodeHTMLEntities("&#26085;&#x672C;&#X41;"), "日本&#X41;");
  // A surrogate, a value one past the last code point (1114111) and a number too large to hold are
  // no characters, so the text stays as written.
  EXPECT_EQ(decodeHTMLEntities("&#xD800; &#1114112; &#99999999999999;"), "&#xD800; &#1114112; &#99999999999999;");
}

}  // namespace
}  // namespace koravo

namespace koravo {
namespace {

TEST(MeetingProfileMatch, NamesThenOrganisationWords) {
  using P = MeetingProfileMatch::Profile;
  // These tie spoken organisation words to mail domains. ビジネス leads to the third domain and プライベート
  // to the fourth, and the profile whose address has that domain is returned.
  const MeetingProfileMatch::AliasDomains domains{"keltrap.example", "morvane.example", "work.example",
                                                  "mail.example"};
  const std::vector<P> profiles = {{"Default", "Taro", "taro@mail.example"},
                                   {"Profile 1", "Work", "taro@Work.example"},
                                   {"Profile 2", "business", "t@other.example"},
                                   {"Profile 3", "K", "taro@keltrap.example"}};
  const auto ids = [&](std::string_view said) {
    std::vector<std::string> out;
    for (const auto& p : MeetingProfileMatch::match(said, profiles, domains)) {
      out.push_back(p.id);
    }
    return out;
  };
  // Id, label and address are all compared, without case and with outer spaces trimmed.
  EXPECT_EQ(ids(" taro "), (std::vector<std::string>{"Default"}));
  EXPECT_EQ(ids("PROFILE 1"), (std::vector<std::string>{"Profile 1"}));
  EXPECT_EQ(ids("TARO@WORK.EXAMPLE"), (std::vector<std::string>{"Profile 1"}));
  EXPECT_EQ(ids("business"), (std::vector<std::string>{"Profile 2"}));  // a label wins over the word
  EXPECT_EQ(ids("ビジネス"), (std::vector<std::string>{"Profile 1"}));
  EXPECT_EQ(ids("プライベート"), (std::vector<std::string>{"Default"}));
  EXPECT_EQ(ids("ケルトラップ"), (std::vector<std::string>{"Profile 3"}));
  // The word is tied to the second domain, but no profile has an address there, so nothing is
  // returned rather than a near match.
  EXPECT_TRUE(ids("モルヴァーン").empty());
  EXPECT_TRUE(ids("会社").empty());
  EXPECT_TRUE(MeetingProfileMatch::match("private", profiles, {}).empty());
}

}  // namespace
}  // namespace koravo
