/*
 * Checks how the raw fields of an address book entry become a person with a display name, name
 * parts, aliases, addresses and affiliations. Fields are trimmed first, then empty values and
 * repeats are dropped. The script of the names decides their order, which is why the script test
 * and the uniqueness helper are also checked on their own.
 */
#include "KoravoCore/agent/contact_mapping.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Strings = std::vector<std::string>;

// Japanese script in either name puts the family name first: Tanaka and 花子 give "Tanaka 花子", but
// Smith and John give "John Smith". Parts are filled only when both names remain after trimming.
// With neither name there is no person, even though an organisation is given.
TEST(ContactMapping, NamesTable) {
  struct Case {
    const char* family;
    const char* given;
    std::optional<std::string> name;
    Strings parts;
  };
  const Case cases[] = {
      {"山田", "太郎", "山田 太郎", {"山田", "太郎"}},
      {"Smith", "John", "John Smith", {"John", "Smith"}},
      {"Tanaka", "花子", "Tanaka 花子", {"Tanaka", "花子"}},
      {"ヤマダ", "Taro", "ヤマダ Taro", {"ヤマダ", "Taro"}},
      {"ﾔﾏﾀﾞ", "Taro", "Taro ﾔﾏﾀﾞ", {"Taro", "ﾔﾏﾀﾞ"}},  // half-width katakana is not Japanese script here
      {"", "太郎", "太郎", {}},
      {" 山田 ", "\n", "山田", {}},
      {"  ", " ", std::nullopt, {}},
      {"", "", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const auto p = ContactMapping::person(c.family, c.given, "", "", "", "Acme", {}, {});
    EXPECT_EQ(p ? std::optional<std::string>(p->name) : std::nullopt, c.name) << c.family << "/" << c.given;
    // A missing person has no parts to read, so the optional is tested before it is dereferenced.
    if (p) {
      EXPECT_EQ(p->nameParts, c.parts) << c.family << "/" << c.given;
    }
  }
}

TEST(ContactMapping, AliasesEmailsPhonesAndAffiliation) {
  const auto p = ContactMapping::person("山田", "太郎", " たろう ", "やまだ", "たろう", " ",
                                        {"a@x.jp", " a@x.jp", "A@x.jp", ""}, {"090-1111-2222", " ", "090-1111-2222"});
  ASSERT_TRUE(p.has_value());
  // The given-name reading たろう repeats the first alias and is dropped; the two readings are then
  // joined, family first, as one more alias.
  EXPECT_EQ(p->aliases, (Strings{"たろう", "やまだ", "やまだたろう"}));
  EXPECT_EQ(p->emails, (Strings{"a@x.jp", "A@x.jp"}));
  EXPECT_EQ(p->phones, (Strings{"090-1111-2222"}));
  EXPECT_TRUE(p->affiliations.empty());
  const auto withOrg = ContactMapping::person("Smith", "John", "", "", "", " Acme ", {}, {});
  ASSERT_TRUE(withOrg.has_value());
  EXPECT_EQ(withOrg->affiliations, (Strings{"Acme"}));
  EXPECT_TRUE(withOrg->aliases.empty());
}

TEST(ContactMapping, JapaneseScriptAndUniqueness) {
  EXPECT_TRUE(ContactMapping::hasJapaneseScript("abcあ"));
  EXPECT_TRUE(ContactMapping::hasJapaneseScript("カ"));
  EXPECT_TRUE(ContactMapping::hasJapaneseScript("漢"));
  EXPECT_FALSE(ContactMapping::hasJapaneseScript("ｶ"));
  EXPECT_FALSE(ContactMapping::hasJapaneseScript("𠮷"));  // extension B
  EXPECT_FALSE(ContactMapping::hasJapaneseScript("ＡＢＣ"));
  EXPECT_FALSE(ContactMapping::hasJapaneseScript(""));
  // The first occurrence keeps its place and nothing is sorted.
  EXPECT_EQ(ContactMapping::uniqueNonEmpty({"b", "", "a", "b", "B"}), (Strings{"b", "a", "B"}));
}

}  // namespace
}  // namespace koravo
