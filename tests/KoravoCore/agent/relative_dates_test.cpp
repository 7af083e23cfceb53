#include "KoravoCore/agent/relative_dates.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other agent tests, which may share one unity batch with this file.
namespace relative_dates_test {

using namespace std::chrono_literals;

// Sets the process's ICU locale and time zone for one test and puts the previous ones back.
class ScopedIcuDefaults {
 public:
  ScopedIcuDefaults(const char* locale, const char* zone)
      : locale_(icu::Locale::getDefault()), zone_(icu::TimeZone::createDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
  }
  ~ScopedIcuDefaults() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(locale_, status);
    icu::TimeZone::adoptDefault(zone_);
  }

 private:
  icu::Locale locale_;
  icu::TimeZone* zone_;
};

AgentInstant at(std::int64_t unixSeconds) { return AgentInstant(std::chrono::seconds(unixSeconds)); }

// 2026-12-16 14:05:00 UTC, a Wednesday.
const AgentInstant kNow = at(1'797'429'900);

TEST(RelativeDates, sameDayFollowsTheTimeZone) {
  const AgentInstant lateEvening = kNow + 9h + 50min;  // 23:55 UTC, 08:55 the next day in Tokyo
  {
    ScopedIcuDefaults defaults("en_US", "UTC");
    EXPECT_TRUE(isSameCalendarDay(kNow, lateEvening));
    EXPECT_FALSE(isSameCalendarDay(kNow, kNow - 24h));
    EXPECT_FALSE(isSameCalendarDay(kNow, kNow + 24h * 365)) << "the same day of another year";
  }
  ScopedIcuDefaults defaults("ja_JP", "Asia/Tokyo");
  EXPECT_FALSE(isSameCalendarDay(kNow, lateEvening));
}

TEST(RelativeDates, namedPhrasesOrAbbreviatedCountsOfTheLargestUnit) {
  ScopedIcuDefaults defaults("en_US", "UTC");
  struct Case {
    std::chrono::milliseconds before;
    const char* text;
  };
  const Case cases[] = {
      {0s, "now"},          {30s, "30 sec. ago"},      {5min, "5 min. ago"},     {3h, "3 hr. ago"},
      {24h, "yesterday"},   {72h, "3 days ago"},       {24h * 14, "2 wk. ago"},  {24h * 400, "last yr."},
      {-2h, "in 2 hr."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relativeDateText(kNow - c.before, kNow), c.text)
        << c.text;
  }
  ScopedIcuDefaults japanese("ja_JP", "UTC");
  EXPECT_EQ(relativeDateText(kNow - 24h, kNow), "昨日");
}

TEST(RelativeDates, addingDaysCarriesOverMonthsAndKeepsTheClockTime) {
  ScopedIcuDefaults defaults("ja_JP", "Asia/Tokyo");
  const AgentInstant endOfYear = at(1'798'642'800);  // 2026-12-31 00:00 JST
  EXPECT_EQ(addingCalendarDays(endOfYear, 1), endOfYear + 24h);
  EXPECT_EQ(addingCalendarDays(endOfYear, -1), endOfYear - 24h);
  ScopedIcuDefaults newYork("en_US", "America/New_York");
  const AgentInstant beforeChange = at(1'772'895'600);  // 2026-03-07 10:00 EST; clocks go forward that night
  EXPECT_EQ(addingCalendarDays(beforeChange, 1), beforeChange + 23h);
}

}  // namespace relative_dates_test
}  // namespace koravo
