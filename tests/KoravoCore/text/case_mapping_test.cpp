#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <gtest/gtest.h>

namespace koravo::text {
namespace {

struct LowerCase {
  const char* name;
  std::string text;
  std::string lower;
};

// The rules compare what was said with names, addresses and keywords through this one mapping, so a
// locale-dependent or simple (one-to-one) mapping would make matches differ between machines.
TEST(CaseMapping, lowerCasingIsTheRootLocalesFullMappingForUtf8AndUtf16Alike) {
  const LowerCase cases[] = {
      {"empty", "", ""},
      {"ascii", "Hello WORLD 42", "hello world 42"},
      {"accented latin", "ÀÉÎ Ünïcode", "àéî ünïcode"},
      {"dotted capital I keeps its dot (no Turkish rule)", "İstanbul", "i\u0307stanbul"},
      {"plain I is i everywhere", "IRMAK", "irmak"},
      {"greek final sigma", "ΟΔΟΣ", "οδο\u03c2"},
      {"fullwidth letters", "ＡＢＣ", "ａｂｃ"},
      {"japanese is untouched", "明日の会議 Zoom", "明日の会議 zoom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lowerCasedUtf8(c.text), c.lower);
    EXPECT_EQ(toUtf8(lowerCased(toUnicodeString(c.text))), c.lower);
  }
  EXPECT_EQ(toUtf8(upperCased(toUnicodeString("straße"))), "STRASSE");
}

}  // namespace
}  // namespace koravo::text
