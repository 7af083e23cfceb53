/*
 * Checks that caseWidthFolded gives equal results for texts that differ only in letter case or
 * character width, and different results otherwise.
 */
#include "KoravoCore/mcp/mcp_text.h"

#include <gtest/gtest.h>

namespace koravo::mcp {
namespace {

TEST(McpText, foldingIgnoresCaseAndWidthOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Half-width kana with a separate voiced mark match the composed letters, but accents and
    // hiragana versus katakana stay distinct.
    const Case cases[] = {
        {"ＡＢＣ", "abc", true},      {"Ｓｗｉｆｔ", "SWIFT", true}, {"ｶﾞｲﾄﾞ", "ガイド", true},
        {"カﾞ", "ガ", true},           {"a\u3000b", "a b", true},       {"e\u0301", "\u00e9", true},
        {"café", "cafe", false},       {"ひらがな", "ヒラガナ", false}, {"①", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(caseWidthFolded(c.a) == caseWidthFolded(c.b), c.same);
    }
}

}  // namespace
}  // namespace koravo::mcp
