// The same input through every way into the dictionary and the saved links (the settings tabs as a user
// types, the Aqua Voice import, the MCP tools): each way stores, keeps or refuses it alike.
#include "ui/settings/dictionary_tab.h"
#include "ui/settings/links_tab.h"

#include "KoravoCore/links/saved_link_url.h"
#include "app/settings/dictionary_tab_model.h"
#include "app/settings/links_tab_model.h"
#include "KoravoCore/text/utf8.h"

#include "tests/support/repeated_text.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include <fstream>

namespace koravo {
namespace {

using json = nlohmann::json;
using test::child;
using test::shown;
using test::text;
using test::typeInto;

enum class Outcome { stored, kept, refused };

const char* name(Outcome outcome) {
  switch (outcome) {
    case Outcome::stored:
      return "stored";
    case Outcome::kept:
      return "kept";
    case Outcome::refused:
      return "refused";
  }
  return "?";
}

// `count` characters of `bytesEach` bytes each: a letter of one or two bytes and acute accents of two.
std::string heavyCharacters(std::size_t count, std::size_t bytesEach) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += bytesEach % 2 == 1 ? "a" : "\u00E9";
    for (std::size_t b = 2 - bytesEach % 2; b < bytesEach; b += 2) out += "\u0301";
  }
  return out;
}

json mcpCall(test::SettingsPageFixture& f, const std::string& tool, json arguments) {
  return json::parse(f.bridge.handle(json{{"name", tool}, {"arguments", std::move(arguments)}}.dump(), f.bridge.generation()));
}

void settle() { test::SettingsPageFixture::settle(); }

struct TermCase {
  const char* name;
  std::string term;
  Outcome outcome;
};

// A dictionary holding "Koravo" (without aliases) meets each term.
std::vector<TermCase> termCases() {
  using namespace std::string_literals;
  return {
      {"200 characters", std::string(200, 'x'), Outcome::stored},
      {"201 characters", std::string(201, 'x'), Outcome::refused},
      {"1,000 bytes in 2 characters", heavyCharacters(1, 999) + "b", Outcome::stored},
      {"1,001 bytes in 3 characters", heavyCharacters(1, 999) + "bc", Outcome::refused},
      {"a NUL", "a\0b"s, Outcome::refused},
      {"a line break inside", "a\nb", Outcome::refused},
      {"a right-to-left override", "a\u202Eb", Outcome::refused},
      {"another letter case of a stored term", "KORAVO", Outcome::refused},
      {"the full-width form of a stored term", "\uFF2B\uFF4F\uFF52\uFF41\uFF56\uFF4F", Outcome::refused},
      {"a stored term exactly", "Koravo", Outcome::kept},
      {"a new word", "Tandel", Outcome::stored},
  };
}

struct DictionaryWays : ::testing::Test {
  test::SettingsPageFixture f;
  std::unique_ptr<DictionaryTab> tab = f.show<DictionaryTab>(SettingsTab::dictionary);

  void reset() {
    f.settings.setDictionary({{Uuid::random(), "Koravo", {}}});
    settle();
  }
  std::size_t count() const { return f.settings.dictionary().size(); }
  std::string message() {
    auto* label = child<QLabel>(*tab, "dictionaryMessage");
    return shown(label) ? text(label) : std::string();
  }

  Outcome throughTab(const std::string& term) {
    reset();
    const std::size_t before = count();
    // A line edit drops line breaks from what it is given, so the model's field takes the text as it is.
    tab->model().newTerm = term;
    tab->refresh();
    QTest::mouseClick(child<QPushButton>(*tab, "addTerm"), Qt::LeftButton);
    settle();
    if (count() > before) return Outcome::stored;
    return message().empty() ? Outcome::kept : Outcome::refused;
  }
  Outcome throughImport(const std::string& term) {
    reset();
    const auto file = f.folder / "Aqua Voice/settings.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << json{{"dictionary", {term}}}.dump();
    QTest::mouseClick(child<QPushButton>(*tab, "importAquaVoice"), Qt::LeftButton);
    settle();
    const std::string summary = text(child<QLabel>(*tab, "importResult"));
    if (summary == "1 件を追加しました") return Outcome::stored;
    if (summary == "すべて登録済みでした") return Outcome::kept;
    EXPECT_EQ(summary, "1 件は辞書の条件に合わないため追加しませんでした");
    return Outcome::refused;
  }
  Outcome throughMCP(const std::string& term) {
    reset();
    const json reply = mcpCall(f, "add_dictionary_entry", {{"term", term}});
    if (reply.contains("error")) return Outcome::refused;
    return reply["created"] == true ? Outcome::stored : Outcome::kept;
  }
};

TEST_F(DictionaryWays, EveryWayInStoresKeepsOrRefusesATermAlike) {
  f.settings.setDictionaryMCPEnabled(true);
  for (const auto& c : termCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(name(throughTab(c.term)), name(c.outcome)) << "dictionary tab";
    EXPECT_STREQ(name(throughImport(c.term)), name(c.outcome)) << "import";
    EXPECT_STREQ(name(throughMCP(c.term)), name(c.outcome)) << "MCP";
  }
}

TEST_F(DictionaryWays, TheTabSaysWhyATermIsRefusedAndKeepsWhatWasTyped) {
  struct Case {
    const char* name;
    QString typed;
    std::string shownText;
  };
  const Case cases[] = {
      {"too long", QString(201, QChar('x')), "用語と別名は1〜200文字・1,000バイト以内で、制御文字は使えません"},
      {"the same word", QStringLiteral("koravo"), "「Koravo」はすでに辞書にあります"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    typeInto(child<QLineEdit>(*tab, "termField"), c.typed, true);
    settle();
    EXPECT_EQ(message(), c.shownText);
    EXPECT_EQ(child<QLineEdit>(*tab, "termField")->text(), c.typed);
    EXPECT_EQ(count(), 1u);
  }
  test::saveScreenshot(*tab, "settings", "dictionary-term-refused");

  typeInto(child<QLineEdit>(*tab, "termField"), QStringLiteral("Tandel"), true);
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(count(), 2u);
}

TEST(DictionaryFull, TheTabRefusesTheTenThousandAndFirstTermAsMCPDoes) {
  test::SettingsPageFixture f;
  f.settings.setDictionaryMCPEnabled(true);
  std::vector<DictionaryEntry> entries;
  for (std::size_t i = 0; i < DictionaryRules::kMaxEntries; ++i) entries.push_back({Uuid::random(), "t" + std::to_string(i), {}});
  f.settings.setDictionary(entries);
  DictionaryTabModel model(f.settings, {});
  model.newTerm = "new";
  model.addTerm();
  EXPECT_EQ(model.message(), "辞書に登録できるのは10,000語までです");
  EXPECT_EQ(model.newTerm, "new");
  EXPECT_EQ(mcpCall(f, "add_dictionary_entry", {{"term", "new"}}), (json{{"error", "Dictionary is full"}}));
  EXPECT_EQ(f.settings.dictionary().size(), DictionaryRules::kMaxEntries);
}

struct AliasCase {
  const char* name;
  std::vector<std::string> aliases;
  bool refused;
};

TEST_F(DictionaryWays, TheAliasFieldAndMCPRefuseTheSameAliases) {
  f.settings.setDictionaryMCPEnabled(true);
  std::vector<std::string> thirty;
  std::vector<std::string> thirtyOne;
  for (int i = 0; i < 31; ++i) (i < 30 ? thirty : thirtyOne).push_back("a" + std::to_string(i));
  thirtyOne.insert(thirtyOne.begin(), thirty.begin(), thirty.end());
  const AliasCase cases[] = {
      {"30 aliases", thirty, false},
      {"31 aliases", thirtyOne, true},
      {"201 characters", {std::string(201, 'y')}, true},
      {"1,001 bytes", {heavyCharacters(1, 999) + "bc"}, true},
      {"a right-to-left override", {"a\u202Eb"}, true},
      {"a tab inside", {"a\tb"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.settings.setDictionary({{Uuid::random(), "Koravo", {"こらぼ"}}});
    settle();
    auto* list = child<QListWidget>(*tab, "dictionaryList");
    list->clearSelection();
    list->item(0)->setSelected(true);
    settle();
    tab->model().aliasDraft = text::joined(c.aliases, "、");
    QTest::keyClick(child<QLineEdit>(*tab, "aliasField"), Qt::Key_Return);
    settle();
    const bool tabRefused = f.settings.dictionary()[0].aliases == std::vector<std::string>{"こらぼ"};
    EXPECT_EQ(tabRefused, c.refused) << "dictionary tab";
    EXPECT_EQ(!message().empty(), c.refused);
    if (c.refused && std::string(c.name) == "31 aliases") test::saveScreenshot(*tab, "settings", "dictionary-aliases-refused");
    list->clearSelection();
    settle();
    const json reply = mcpCall(f, "add_dictionary_entry", {{"term", "Other"}, {"aliases", c.aliases}});
    EXPECT_EQ(reply.contains("error"), c.refused) << "MCP " << reply.dump().substr(0, 200);
  }
}

// The import applies the dictionary's duplicate and character rules as it goes, and says how many it
// left out.
TEST(DictionaryImportRules, RepeatsVariantsAndControlCharactersAreLeftOutAndCounted) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::vector<DictionaryEntry> stored;
    std::vector<std::string> imported;
    std::vector<std::string> termsAfter;
    std::string summary;
  };
  const Case cases[] = {
      {"repeats and another case", {}, {"dup", "dup", "DUP"}, {"dup"}, "1 件を追加しました（1 件は辞書の条件に合わないため追加しませんでした）"},
      {"control characters", {}, {"a\0b"s, "c\nd", "e\u202Ef", "ok"}, {"ok"},
       "1 件を追加しました（3 件は辞書の条件に合わないため追加しませんでした）"},
      {"a trailing line break is trimmed", {}, {"word\n"}, {"word"}, "1 件を追加しました"},
      {"the full-width form of a stored term", {{Uuid::random(), "Koravo", {"こらぼ"}}},
       {"\uFF2B\uFF4F\uFF52\uFF41\uFF56\uFF4F"}, {"Koravo"}, "1 件は辞書の条件に合わないため追加しませんでした"},
      {"a stored term with aliases", {{Uuid::random(), "Koravo", {"こらぼ"}}}, {"Koravo"}, {"Koravo"}, "すべて登録済みでした"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SettingsPageFixture f;
    f.settings.setDictionary(c.stored);
    DictionaryTabModel model(f.settings, [&] { return c.imported; });
    model.importFromAquaVoice();
    std::vector<std::string> terms;
    for (const auto& entry : f.settings.dictionary()) terms.push_back(entry.term);
    EXPECT_EQ(terms, c.termsAfter);
    EXPECT_EQ(model.importResult(), c.summary);
    if (!c.stored.empty()) {
      EXPECT_EQ(f.settings.dictionary()[0].aliases, c.stored[0].aliases);
    }
  }
}

struct LinkCase {
  const char* name;
  std::string linkName;
  std::string url;
  bool refused;
};

std::string urlOfCharacters(std::size_t characters, std::size_t bytesEach) {
  const std::string head = "https://u.example/";
  return head + heavyCharacters(characters - head.size(), bytesEach);
}

struct LinkWays : ::testing::Test {
  test::SettingsPageFixture f;
  std::unique_ptr<LinksTab> tab = f.show<LinksTab>(SettingsTab::links);

  void reset() {
    for (const auto& link : std::vector<LinkStore::Link>(f.links.links())) f.links.remove(link.id);
    ASSERT_TRUE(f.links.insert("GitHub", {"ギットハブ"}, *SavedLinkURL::normalize("github.com"), std::nullopt));
    tab->model().setSelection(std::nullopt);
    settle();
  }
  std::string message() {
    auto* label = child<QLabel>(*tab, "linkMessage");
    return shown(label) ? text(label) : std::string();
  }
  bool refusedThroughTab(const LinkCase& c) {
    reset();
    const std::size_t before = f.links.links().size();
    tab->model().newName = c.linkName;
    tab->model().newURL = c.url;
    tab->model().add();
    tab->refresh();
    settle();
    EXPECT_EQ(f.links.links().size() == before, !message().empty()) << "a refusal is said, a stored link is not";
    return f.links.links().size() == before;
  }
  bool refusedThroughMCP(const LinkCase& c) {
    reset();
    return mcpCall(f, "add_link", {{"name", c.linkName}, {"url", c.url}}).contains("error");
  }
};

TEST_F(LinkWays, TheLinksTabAndMCPRefuseTheSameNamesAndAddresses) {
  f.settings.setLinkMCPEnabled(true);
  const LinkCase cases[] = {
      {"a name of 200 characters", std::string(200, 'n'), "example.com", false},
      {"a name of 201 characters", std::string(201, 'n'), "example.com", true},
      {"a name of 1,001 bytes", heavyCharacters(1, 999) + "bc", "example.com", true},
      {"a name with a NUL", std::string("a\0b", 3), "example.com", true},
      {"a name with a right-to-left override", "a\u202Eb", "example.com", true},
      {"a name of punctuation", "!!!", "example.com", true},
      {"another letter case of a stored name", "github", "example.com", true},
      {"the alias of another link as a name", "ギットハブ", "example.com", true},
      {"a URL of 8,192 characters", "Long", urlOfCharacters(8192, 1), false},
      {"a URL of 8,193 characters", "Long", urlOfCharacters(8193, 1), true},
      // Limits count the address as stored: each byte of a character outside ASCII takes three.
      {"a URL of 8,192 characters once encoded", "Heavy", urlOfCharacters(20, 1) + heavyCharacters(1362, 2), false},
      {"a URL of 8,193 characters once encoded", "Heavy", urlOfCharacters(21, 1) + heavyCharacters(1362, 2), true},
      {"8,174 emoji, 98,106 characters once encoded", "Emoji", "https://e.example/" + test::repeated("\U0001F600", 8174), true},
      {"a URL over 32 KiB in few characters", "Heavy", urlOfCharacters(6600, 5), true},
      {"300,000 combining marks", "Marks", "https://u.example/u" + heavyCharacters(1, 600'001).substr(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusedThroughTab(c), c.refused) << "links tab";
    EXPECT_EQ(refusedThroughMCP(c), c.refused) << "MCP";
  }
}

TEST_F(LinkWays, TheEditFormAndMCPRefuseTheSameAliases) {
  f.settings.setLinkMCPEnabled(true);
  std::vector<std::string> thirtyOne;
  for (int i = 0; i < 31; ++i) thirtyOne.push_back("alias" + std::to_string(i));
  const AliasCase cases[] = {
      {"30 aliases", std::vector<std::string>(thirtyOne.begin(), thirtyOne.begin() + 30), false},
      {"31 aliases", thirtyOne, true},
      {"201 characters", {std::string(201, 'y')}, true},
      {"1,001 bytes", {heavyCharacters(1, 999) + "bc"}, true},
      {"punctuation alone", {"!!"}, true},
      {"a zero-width space", {"a\u200Bb"}, true},
      {"the name of another link", {"GITHUB"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ASSERT_TRUE(f.links.insert("Docs", {}, *SavedLinkURL::normalize("docs.example.com"), std::nullopt));
    settle();
    const auto docs = *f.links.idOfName("Docs");
    tab->model().setSelection(docs);
    auto draft = tab->model().draft();
    draft.aliases = text::joined(c.aliases, "、");
    tab->model().editDraft(draft);
    tab->model().saveEdit();
    tab->refresh();
    settle();
    const auto* link = tab->model().selectedLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->aliases.empty(), c.refused) << "links tab";
    EXPECT_EQ(!message().empty(), c.refused);
    if (c.refused && std::string(c.name) == "the name of another link") {
      EXPECT_EQ(message(), "名前か別名が、ほかのリンクの名前か別名と重なっています");
      test::saveScreenshot(*tab, "settings", "links-alias-refused");
    }
    tab->model().setSelection(std::nullopt);
    reset();
    const json reply = mcpCall(f, "add_link", {{"name", "Other"}, {"url", "other.example.com"}, {"aliases", c.aliases}});
    EXPECT_EQ(reply.contains("error"), c.refused) << "MCP " << reply.dump().substr(0, 200);
  }
}

// A row whose address is not text is not shown, but its name stays taken: saving it again would
// overwrite what the file still holds.
TEST_F(LinkWays, AnUnreadableRowKeepsItsNameInTheTabAsInMCP) {
  f.settings.setLinkMCPEnabled(true);
  reset();
  ASSERT_TRUE(f.links.insert("Bad URL", {}, *SavedLinkURL::normalize("bad.example"), std::nullopt));
  ASSERT_TRUE(f.links.execute("UPDATE links SET url = CAST(X'68747470733A2F2F782EFF2F' AS TEXT) WHERE name = 'Bad URL'"));
  f.links.reload();
  ASSERT_EQ(f.links.links().size(), 1u);

  tab->model().newName = "Bad URL";
  tab->model().newURL = "new.example";
  tab->model().add();
  EXPECT_EQ(tab->model().message(), "「Bad URL」という名前のリンクがすでにあります");
  EXPECT_EQ(mcpCall(f, "add_link", {{"name", "Bad URL"}, {"url", "new.example"}}),
            (json{{"error", "This name already exists. List links and explicitly update its ID."}}));
  f.links.reload();
  EXPECT_EQ(f.links.links().size(), 1u) << "the unreadable row was rewritten";
}

TEST_F(LinkWays, TheAddRowSaysWhyALinkIsRefused) {
  reset();
  typeInto(child<QLineEdit>(*tab, "newName"), QStringLiteral("Long"));
  typeInto(child<QLineEdit>(*tab, "newURL"), QString::fromStdString(urlOfCharacters(8193, 1)), true);
  settle();
  EXPECT_EQ(message(), "URLは http か https のアドレスで、保存される形（日本語や記号は%で符号化）で8,192文字以内にしてください");
  EXPECT_EQ(f.links.links().size(), 1u);
  test::saveScreenshot(*tab, "settings", "links-url-refused");

  typeInto(child<QLineEdit>(*tab, "newName"), QStringLiteral("ギットハブ"));
  typeInto(child<QLineEdit>(*tab, "newURL"), QStringLiteral("example.com"), true);
  settle();
  EXPECT_EQ(message(), "名前か別名が、ほかのリンクの名前か別名と重なっています");
  test::saveScreenshot(*tab, "settings", "links-name-refused");
}

}  // namespace
}  // namespace koravo
