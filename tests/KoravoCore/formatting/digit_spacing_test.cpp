/*
 * Checks that removeDigitSpacing drops an ordinary or full-width space between Japanese text and a
 * run of up to eight digits, on either side, and keeps it beside Latin words, so "時速 100 km" loses
 * only its first space.
 */
#include "KoravoCore/formatting/digit_spacing.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(DigitSpacing, RemovesSpacesBetweenJapaneseScriptAndDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"今日は 10時", "今日は10時"},
      {"10 時", "10時"},
      {"第 3 章", "第3章"},
      {"カード　5枚", "カード5枚"},
      {"残り、 2", "残り、2"},
      {"12345678 円", "12345678円"},
      {"ABC 10 時", "ABC 10 時"},        // Latin before the digits keeps both spaces
      {"123456789 円", "123456789 円"},  // nine digits
      {"10 apples", "10 apples"},
      {"時速 100 km", "時速100 km"},
      {"", ""},
  };
  for (const auto& [input, output] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(removeDigitSpacing(input), output);
  }
}

}  // namespace
}  // namespace koravo
