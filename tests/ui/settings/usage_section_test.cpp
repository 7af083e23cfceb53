/*
 * Checks the four value texts made from usage figures: a table of cases in Japanese, then one set
 * of figures in English. The order of the texts is fixed: attempts, failures, undos, times.
 */
#include "ui/settings/usage_section.h"

#include "KoravoCore/i18n/strings.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

UsageStats stats(int attempts, int failures, int undos, std::optional<std::int64_t> median = std::nullopt,
                 std::optional<std::int64_t> p90 = std::nullopt) {
  UsageStats s;
  s.attempts = attempts;
  s.failures = failures;
  s.undos = undos;
  s.medianMilliseconds = median;
  s.p90Milliseconds = p90;
  return s;
}

TEST(UsageSection, valueTextsForEachShapeOfTheFigures) {
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  struct Case {
    const char* name;
    UsageStats stats;
    std::array<std::string, 4> texts;
  };
  // Shares are taken of the attempts, with one fraction digit: 1 failure in 3 attempts gives
  // 33.3%, and 3 undos on 1 attempt give 300.0%.
  const Case cases[] = {
      {"nothing", stats(0, 0, 0), {"—", "—", "—", "—"}},
      {"undone entries without attempts", stats(0, 0, 3), {"—", "—", "—", "—"}},
      {"ratios", stats(10, 2, 1, 500, 900), {"10 回", "2 回（20.0%）", "1 回（10.0%）", "中央値 500ms・9 割 900ms"}},
      {"ratio not capped", stats(1, 0, 3, 850, 850), {"1 回", "0 回（0.0%）", "3 回（300.0%）", "中央値 850ms・9 割 850ms"}},
      {"one fraction digit", stats(3, 1, 0), {"3 回", "1 回（33.3%）", "0 回（0.0%）", "—"}},
      {"median without 90th", stats(2, 0, 0, 120), {"2 回", "0 回（0.0%）", "0 回（0.0%）", "中央値 120ms"}},
      {"no grouping", stats(1200, 0, 0, 12000, 15000), {"1200 回", "0 回（0.0%）", "0 回（0.0%）", "中央値 12000ms・9 割 15000ms"}},
  };
  for (const auto& c : cases) EXPECT_EQ(usageValueTexts(c.stats), c.texts) << c.name;

  setCurrentDisplayLanguage(DisplayLanguage::English);
  EXPECT_EQ(usageValueTexts(stats(4, 1, 0, 300, 400)),
            (std::array<std::string, 4>{"4", "1 (25.0%)", "0 (0.0%)", "Median 300ms · 90% 400ms"}));
  // The language outlives the test, so it goes back to Japanese here; a failed EXPECT_EQ above
  // does not skip this line.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

}  // namespace
}  // namespace koravo
