/*
 * Checks how a heard or typed name is resolved to a person and how people are loaded from Markdown
 * notes. A name is first compared in a normalised written form and then by its reading, with a
 * small tolerance for mishearing; when nobody fits, suggestions rank people by reading distance.
 * Most tests inject a fixed reading function so that results do not hang on a dictionary, and the
 * last one uses the default. The loading tests write real files into a temporary workspace.
 */
#include "KoravoCore/agent/people_directory.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace koravo {
namespace {

using Person = PeopleDirectory::Person;

// Readings of the names these tests use, so that matching does not depend on the tokenizer's dictionary;
// Latin text reads as itself, lower-cased.
std::string fakeReading(std::string_view text) {
  // The transparent comparator std::less<> lets find take the string_view directly, without
  // building a std::string for each lookup.
  static const std::map<std::string, std::string, std::less<>> table = {
      {"田中", "tanaka"},   {"たなか", "tanaka"}, {"田中さん", "tanakasan"}, {"佐藤", "sato"},
      {"加藤", "kato"},     {"山田", "yamada"},   {"太郎", "taro"},         {"山田太郎", "yamadataro"},
      {"新聞", "shinbun"},  {"里香", "rika"},     {"里奈", "rina"},         {"田仲", "tanaka"},
  };
  if (const auto it = table.find(text); it != table.end()) {
    return it->second;
  }
  // Only ASCII letters and digits survive, so Japanese text that is not in the table reads as an
  // empty string. A new Japanese name in a test therefore needs its own table entry before it can
  // match by reading.
  std::string out;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::optional<std::string> nameOf(const std::optional<Person>& p) {
  return p ? std::optional<std::string>(p->name) : std::nullopt;
}

TEST(PeopleDirectoryNames, NormalizedCleanedAndParts) {
  struct Case {
    const char* input;
    const char* normalized;
    const char* cleaned;
    std::vector<std::string> parts;
  };
  // Three forms of one input. The comparison form drops bracketed notes, white space and one final
  // honorific, and lower-cases Latin letters; the cleaned form keeps the case. Parts are split at
  // ordinary and full-width spaces and stay empty when there is only one piece, so "田中 さん" gives
  // two parts with the honorific kept, while "田中さん" gives none.
  const Case cases[] = {
      {"田中さん", "田中", "田中", {}},
      {"田中 さん", "田中", "田中", {"田中", "さん"}},
      {"田中さん ", "田中さん", "田中さん", {}},  // the honorific is not final before the space
      {"さん", "", "", {}},
      {"（営業）", "", "", {}},
      {"(株)山田", "山田", "山田", {}},
      {"山田 太郎", "山田太郎", "山田太郎", {"山田", "太郎"}},
      {"山田　太郎（営業）", "山田太郎", "山田太郎", {"山田", "太郎"}},
      {"山田太郎", "山田太郎", "山田太郎", {}},
      {"佐藤さま", "佐藤", "佐藤さま", {}},  // さま only in the comparison form
      {"Taro\tYAMADA", "taroyamada", "TaroYAMADA", {}},  // tabs do not split
      {"鈴木様様", "鈴木様", "鈴木様", {}},       // only one honorific
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeopleDirectory::normalizedName(c.input), c.normalized) << c.input;
    EXPECT_EQ(PersonNotes::cleanedName(c.input), c.cleaned) << c.input;
    EXPECT_EQ(PeopleDirectory::nameParts(c.input), c.parts) << c.input;
  }
}

TEST(PeopleDirectoryMatching, SameTanakaFromEveryForm) {
  const PeopleDirectory dir({Person::make("佐藤"), Person::make("田中")}, fakeReading);
  struct Case {
    const char* heard;
    std::optional<std::string> expected;
  };
  // The suffix rule allows at most two extra letters in front: "gotanaka" is two edits away from
  // "tanaka" and matches only through that rule, and "abctanaka" with three extra letters fails
  // both. "tanakasan" has its extra letters at the end, where the suffix rule does not help. Input
  // that normalises to nothing must not match anyone.
  const Case cases[] = {
      {"田中さん", "田中"}, {"田中 さん", "田中"}, {"たなか", "田中"}, {"Tanaka", "田中"},
      {"TANAKA", "田中"},   {"田中さん ", std::nullopt},  // keeps its honorific: key tanakasan
      {"さん", std::nullopt}, {"（営業）", std::nullopt}, {"", std::nullopt},
      {"otanaka", "田中"},  // one edit
      {"gotanaka", "田中"}, // ends with the key, 2 longer
      {"abctanaka", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameOf(dir.person(c.heard)), c.expected) << c.heard;
  }
}

TEST(PeopleDirectoryMatching, AmbiguousReadingGivesNothingButExactNameWins) {
  // Both people read as "tanaka", so a reading cannot choose between them and the answer is nobody
  // rather than the first one. Written forms are tried before readings, which is why "田仲さん" still
  // finds its person once the honorific is gone, and an alias counts as a written form too.
  const PeopleDirectory dir({Person::make("田中", {"タナカ部長"}), Person::make("田仲")}, fakeReading);
  EXPECT_EQ(dir.personByReading("tanaka"), std::nullopt);
  EXPECT_EQ(nameOf(dir.person("たなか")), std::nullopt);
  EXPECT_EQ(nameOf(dir.person("田仲さん")), "田仲");
  EXPECT_EQ(nameOf(dir.person("タナカ部長")), "田中");
  // Two-letter keys never match by reading.
  const PeopleDirectory shortNames({Person::make("Li")}, fakeReading);
  EXPECT_EQ(shortNames.personByReading("li"), std::nullopt);
  // Suggestions are looser than matching and accept a two-letter key; a single letter gives none,
  // as the suggestion test shows.
  EXPECT_EQ(shortNames.suggestions("li", 3).size(), 1u);
}

TEST(PeopleDirectoryMatching, NamePartsAndAliasesAreReadingCandidates) {
  const PeopleDirectory dir({Person::make("山田 太郎", {"yamachan"})}, fakeReading);
  // The full reading is "yamadataro", so "taro" and "yamada" can only match through the separate
  // parts of the name.
  EXPECT_EQ(nameOf(dir.personByReading("taro")), "山田 太郎");
  EXPECT_EQ(nameOf(dir.personByReading("yamachan")), "山田 太郎");
  EXPECT_EQ(nameOf(dir.personByReading("yamada")), "山田 太郎");
}

TEST(PeopleDirectoryMatching, SuggestionsNearestFirstWithinThreshold) {
  // The order here is deliberately not the order by distance: 里奈 stands before 里香, so a result
  // starting with 里香 for "rika" proves that the list is sorted.
  const PeopleDirectory dir({Person::make("里奈"), Person::make("加藤"), Person::make("里香"), Person::make("新聞")},
                            fakeReading);
  const auto names = [](const std::vector<Person>& people) {
    std::vector<std::string> out;
    for (const auto& p : people) {
      out.push_back(p.name);
    }
    return out;
  };
  EXPECT_EQ(names(dir.suggestions("rika", 5)), (std::vector<std::string>{"里香", "里奈"}));
  EXPECT_EQ(names(dir.suggestions("rika", 1)), (std::vector<std::string>{"里香"}));
  EXPECT_TRUE(dir.suggestions("rika", 0).empty());
  EXPECT_TRUE(dir.suggestions("r", 5).empty());
  EXPECT_EQ(names(dir.suggestions("shimbun", 5)), (std::vector<std::string>{"新聞"}));
  // Equal distances keep directory order: "rixa" is 1.0 from both rina and rika.
  EXPECT_EQ(names(dir.suggestions("rixa", 5)), (std::vector<std::string>{"里奈", "里香"}));
  EXPECT_EQ(names(dir.suggestions("kata", 5)), (std::vector<std::string>{"加藤"}));
}

TEST(PeopleDirectoryDistances, EditAndReadingDistanceTables) {
  struct Edit {
    const char* a;
    const char* b;
    bool within;
  };
  // Inserting, deleting or replacing one letter is one edit, in either argument order. Swapping
  // two neighbours, as in "abc" and "acb", counts as two. 田中 and 田仲 differ in one character but in
  // two UTF-8 bytes, so the comparison has to work on characters.
  const Edit edits[] = {{"tanaka", "tanaka", true}, {"otanaka", "tanaka", true}, {"tanaka", "otanaka", true},
                        {"tanaka", "tanoka", true}, {"tanaka", "tonoka", false}, {"gotanaka", "tanaka", false},
                        {"", "a", true},            {"", "ab", false},          {"田中", "田仲", true},
                        {"abc", "acb", false}};
  for (const Edit& e : edits) {
    EXPECT_EQ(withinOneEdit(e.a, e.b), e.within) << e.a << " / " << e.b;
  }
  struct Distance {
    const char* a;
    const char* b;
    double d;
  };
  // Sounds that are easily confused cost half: n against m, and o against a. The consonants k and
  // n cost a full 1.0, and each missing letter costs 1.0, so an empty string is 3.0 away from
  // "abc".
  const Distance distances[] = {{"shinbun", "shimbun", 0.5}, {"kato", "kata", 0.5}, {"rika", "rina", 1.0},
                                {"tanaka", "tanaka", 0.0},   {"", "abc", 3.0},      {"abc", "", 3.0}};
  for (const Distance& d : distances) {
    EXPECT_DOUBLE_EQ(readingDistance(d.a, d.b), d.d) << d.a << " / " << d.b;
  }
}

TEST(PersonNotesFrontMatter, ValuesListsAndAddresses) {
  // The indented name line and the body must not be taken for keys. Values are trimmed and lose
  // one pair of double quotes, but a bracketed list comes back as raw text for frontMatterList to
  // split.
  const std::string note = "---\nname: 「x」\nnickname: [ヤマ, 'やまちゃん']\n name: indented\ncontact:  \"a@b.co\" \n---\nbody";
  EXPECT_EQ(PersonNotes::frontMatterValue("nickname", note), "[ヤマ, 'やまちゃん']");
  EXPECT_EQ(PersonNotes::frontMatterValue("contact", note), "a@b.co");
  EXPECT_EQ(PersonNotes::frontMatterValue("affiliation", note), std::nullopt);
  EXPECT_EQ(PersonNotes::frontMatterValue("name", "name: x\n---\n"), std::nullopt);     // no opening
  EXPECT_EQ(PersonNotes::frontMatterValue("name", "---\nname: x\n"), std::nullopt);     // no closing
  EXPECT_EQ(PersonNotes::frontMatterValue("name", "---\nname:\n---x"), "");             // empty accepted
  EXPECT_EQ(PersonNotes::frontMatterValue("Name", "---\nname: x\n---"), std::nullopt);  // case-sensitive

  EXPECT_EQ(PersonNotes::frontMatterList(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(PersonNotes::frontMatterList("ヤマ, やまちゃん"), (std::vector<std::string>{"ヤマ", "やまちゃん"}));
  // Brackets and either kind of quote are stripped, and the empty entries left by the doubled
  // comma are dropped.
  EXPECT_EQ(PersonNotes::frontMatterList("[\"営業部\", 'A社',,]"), (std::vector<std::string>{"営業部", "A社"}));

  EXPECT_EQ(PersonNotes::emailAddresses("a@x.jp と b.c+d@mail.example.com、 bad@x.c, a@x.jp"),
            (std::vector<std::string>{"a@x.jp", "b.c+d@mail.example.com", "a@x.jp"}));
}

class PeopleDirectoryLoad : public ::testing::Test {
 protected:
  // May be called repeatedly, since create_directories accepts a folder that already exists.
  // Binary mode keeps the bytes as given, which the note with invalid UTF-8 and the one built to a
  // size limit rely on.
  void write(const std::string& file, const std::string& content) {
    std::filesystem::create_directories(workspace_.path() / "71_people");
    std::ofstream(workspace_.path() / "71_people" / file, std::ios::binary) << content;
  }
  test::TempDir workspace_{"kvpeople"};
};

TEST_F(PeopleDirectoryLoad, ReadsNotesAndSkipsBadOnes) {
  // The one note that loads. The file name is percent-decoded and becomes the alias "yamada taro",
  // and the contact address appears again in the body to show that it is listed once.
  write("yamada%20taro.md",
        "---\nname: 山田 太郎\nnickname: [ヤマ, 'やまちゃん']\ncontact: yamada@example.com\n"
        "affiliation: 営業部, \n---\n本文 yamada@example.com と taro@home.example.org\n");
  // Each of the following entries fails for a reason of its own: no front matter, no name, an
  // extension in upper case, bytes that are not UTF-8, a size above the limit, and a folder with a
  // note's name.
  write("no-front.md", "name: 誰か\n");
  write("no-name.md", "---\nnickname: x\n---\n");
  write("upper.MD", "---\nname: 大文字\n---\n");
  write("latin1.md", std::string("---\nname: M\xfcller\n---\n"));
  // The filler alone is kMaxNoteBytes long, so the header in front pushes the file just over the
  // limit.
  write("huge.md", "---\nname: 巨大\n---\n" + std::string(PersonNotes::kMaxNoteBytes, 'x'));
  std::filesystem::create_directories(workspace_.path() / "71_people" / "folder.md");

  const PeopleDirectory dir = PeopleDirectory::load(workspace_.path(), fakeReading);
  // Has to be an ASSERT because the next line takes element 0.
  ASSERT_EQ(dir.people().size(), 1u);
  const Person& p = dir.people()[0];
  // The stored name has lost its space, so the parts must come from the name as written; the
  // joined form could no longer be split.
  EXPECT_EQ(p.name, "山田太郎");
  EXPECT_EQ(p.nameParts, (std::vector<std::string>{"山田", "太郎"}));
  auto aliases = p.aliases;
  // Both sides are sorted so that the test does not fix the order in which nicknames and the file
  // name are collected.
  std::sort(aliases.begin(), aliases.end());
  std::vector<std::string> expectedAliases = {"ヤマ", "やまちゃん", "yamada taro"};
  std::sort(expectedAliases.begin(), expectedAliases.end());
  EXPECT_EQ(aliases, expectedAliases);
  EXPECT_EQ(p.emails, (std::vector<std::string>{"yamada@example.com", "taro@home.example.org"}));
  EXPECT_EQ(p.affiliations, (std::vector<std::string>{"営業部"}));
  EXPECT_TRUE(p.phones.empty());
  EXPECT_EQ(nameOf(dir.person("ヤマさん")), "山田太郎");
}

TEST_F(PeopleDirectoryLoad, MissingFolderGivesEmptyDirectory) {
  EXPECT_TRUE(PeopleDirectory::load(workspace_.path() / "nowhere").people().empty());
}

}  // namespace
}  // namespace koravo

namespace koravo {
namespace {

// The default reading key is the tokenizer's Latin transcription, so kana reaches a romanised name.
TEST(PeopleDirectoryMatching, DefaultReadingKeyBridgesKanaAndLatin) {
  // No reading function is passed, so this covers the default key. The heard kana matches one part
  // of the name, not the whole.
  const PeopleDirectory dir({PeopleDirectory::Person::make("Tanaka Ichiro")});
  const auto found = dir.person("たなか");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "Tanaka Ichiro");
}

}  // namespace
}  // namespace koravo
