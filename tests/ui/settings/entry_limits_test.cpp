// The same input through every way into the dictionary and the saved links (the settings tabs as a user
// types, the Aqua Voice import, the MCP tools): the byte limit holds on every way; the dictionary's
// character and alias count limits, which terms are the same word and which characters are refused
// are each way's own.
#include "ui/settings/dictionary_tab.h"
#include "ui/settings/links_tab.h"

#include "KoravoCore/links/saved_link_url.h"
#include "app/settings/dictionary_tab_model.h"
#include "app/settings/links_tab_model.h"
#include "KoravoCore/text/utf8.h"

#include "tests/support/repeated_text.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QGroupBox>
#include <QListView>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <optional>

namespace koravo {
namespace {

using json = nlohmann::json;
using test::child;
using test::shown;
using test::text;
using test::typeInto;

// `count` characters of `bytesEach` bytes each: a letter of one or two bytes and acute accents of two.
std::string heavyCharacters(std::size_t count, std::size_t bytesEach) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Odd sizes start with the one-byte "a", even ones with the two-byte "é", and two-byte accents
    // fill the rest. For 999 bytes, b starts at 1 and the loop adds 499 accents: 1 + 998 = 999.
    // For a size of 1 or 2 no accent is added. The accents combine with the letter before them, so
    // each group still counts as one character.
    out += bytesEach % 2 == 1 ? "a" : "\u00E9";
    for (std::size_t b = 2 - bytesEach % 2; b < bytesEach; b += 2) out += "\u0301";
  }
  return out;
}

// Sends one tool call as JSON text, the way a client would, and parses the reply. The generation
// is read at the time of the call. A refusal comes back as an "error" member, which the tests look
// for.
json mcpCall(test::SettingsPageFixture& f, const std::string& tool, json arguments) {
  return json::parse(f.bridge.handle(json{{"name", tool}, {"arguments", std::move(arguments)}}.dump(), f.bridge.generation()));
}

void settle() { test::SettingsPageFixture::settle(); }

// Keeps the order of the entries, so comparing two results also checks where a new term was
// placed.
std::vector<std::string> termsOf(const std::vector<DictionaryEntry>& entries) {
  std::vector<std::string> terms;
  for (const auto& entry : entries) terms.push_back(entry.term);
  return terms;
}

// What became of a term: stored as a new entry, kept as the entry already there, or refused and why.
// MCP has one refusal for every length and character fault, and refuses another spelling of a stored word.
enum class Outcome { stored, kept, tooLong, untypable, refused, exists };

// Turns an outcome into words, so that a failed comparison prints "kept" against "stored" and not
// two numbers.
const char* name(Outcome outcome) {
  switch (outcome) {
    case Outcome::stored:
      return "stored";
    case Outcome::kept:
      return "kept";
    case Outcome::tooLong:
      return "too long";
    case Outcome::untypable:
      return "untypable";
    case Outcome::refused:
      return "refused";
    case Outcome::exists:
      return "exists";
  }
  return "?";
}

const std::string kTooLongText = "用語と別名は1,000バイトまでです";
const std::string kUntypableText = "用語と別名には、改行とタブのほかの制御文字は使えません";
// The summaries for exactly one term left out. They are compared as whole texts, so they fit only
// imports in which a single term meets that reason.
const std::string kTooLongSummary = "1 件は長すぎるため追加しませんでした（1,000バイトまで）";
const std::string kUntypableSummary = "1 件は入力できない制御文字を含むため追加しませんでした";
const std::string kTooManySummary = "1 件は辞書が10,000語に達したため追加しませんでした";
const std::string kMCPWordRule = "Words must be 1...200 characters without control characters";
// The one MCP error told apart from the others: it means the word is stored already, under another
// spelling or other aliases, and not that the word itself is unacceptable.
const std::string kMCPExists = "This word already exists. List the dictionary and explicitly update its entry.";

// One term and the outcome expected from each of the three ways, given separately because the same
// term can be stored by one and refused by another.
struct TermCase {
  const char* name;
  std::string term;
  Outcome tab;
  Outcome import;
  Outcome mcp;
};

// A dictionary holding "Koravo" (without aliases) meets each term.
std::vector<TermCase> termCases() {
  using namespace std::string_literals;
  using enum Outcome;
  // heavyCharacters(1, 999) is one character of 999 bytes, so adding "b" reaches 1,000 bytes
  // exactly and "bc" goes one past it. The s suffix keeps the NUL inside "a\0b", which a plain
  // literal would end at. DEL is written as two literals because "b" is a hex digit and would
  // otherwise be read as part of the escape.
  return {
      {"200 characters", std::string(200, 'x'), stored, stored, stored},
      {"201 characters", std::string(201, 'x'), stored, stored, refused},
      {"1,000 bytes in 2 characters", heavyCharacters(1, 999) + "b", stored, stored, stored},
      {"1,001 bytes in 3 characters", heavyCharacters(1, 999) + "bc", tooLong, tooLong, refused},
      {"a NUL", "a\0b"s, untypable, untypable, refused},
      {"a bell", "a\ab", untypable, untypable, refused},
      {"DEL", "a\x7F" "b", untypable, untypable, refused},
      {"a C1 control", "a\u0085b", untypable, untypable, refused},
      {"a line break inside", "a\nb", stored, stored, refused},
      {"a line break at the end", "word\n", stored, stored, stored},
      {"a tab inside", "a\tb", stored, stored, refused},
      {"a right-to-left override", "a\u202Eb", stored, stored, refused},
      {"an emoji joined by zero-width joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467", stored, stored, refused},
      {"another letter case of a stored term", "KORAVO", stored, stored, exists},
      {"the full-width form of a stored term", "\uFF2B\uFF4F\uFF52\uFF41\uFF56\uFF4F", stored, stored, exists},
      {"a stored term exactly", "Koravo", kept, kept, kept},
      {"a new word", "Tandel", stored, stored, stored},
  };
}

// Feeds the same term to the tab, the import and MCP on one settings model, and reduces each
// answer to an Outcome so that the three can be compared. The tab is created from f and must be
// declared after it.
struct DictionaryWays : ::testing::Test {
  test::SettingsPageFixture f;
  std::unique_ptr<DictionaryTab> tab = f.show<DictionaryTab>(SettingsTab::dictionary);

  // Replaces the whole dictionary. The default argument is evaluated on each call, so every reset
  // gives "Koravo" a new ID.
  void reset(std::vector<DictionaryEntry> entries = {{Uuid::random(), "Koravo", {}}}) {
    f.settings.setDictionary(std::move(entries));
    settle();
  }
  std::size_t count() const { return f.settings.dictionary().size(); }
  std::string lastTerm() const { return f.settings.dictionary().back().term; }
  // A hidden label reads as an empty string, whatever text it still holds, so one comparison
  // covers both "no message" and the wording of a message.
  std::string message() {
    auto* label = child<QLabel>(*tab, "dictionaryMessage");
    return shown(label) ? text(label) : std::string();
  }
  std::string summary() { return text(child<QLabel>(*tab, "importResult")); }

  void add(const std::string& term) {
    // A line edit drops line breaks from what it is given, so the model's field takes the text as it is.
    tab->model().newTerm = term;
    // Brings the widgets in line with the model before the click: the button is disabled while the
    // field counts as blank, and a disabled button ignores clicks.
    tab->refresh();
    QTest::mouseClick(child<QPushButton>(*tab, "addTerm"), Qt::LeftButton);
    settle();
  }
  // Overwrites the settings file with just these terms and imports it with the tab's own button.
  // The stream is a temporary, closed before the click.
  void importFile(const std::vector<std::string>& terms) {
    const auto file = f.folder / "Aqua Voice/settings.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << json{{"dictionary", terms}}.dump();
    QTest::mouseClick(child<QPushButton>(*tab, "importAquaVoice"), Qt::LeftButton);
    settle();
  }

  // A grown dictionary decides first; only then are the messages read. No growth and no message
  // means the term was there already, in which case the field must have been cleared.
  Outcome throughTab(const std::string& term) {
    const std::size_t before = count();
    add(term);
    if (count() > before) {
      // The tab stores these terms unchanged: "word\n" keeps its line break here, while MCP trims
      // it.
      EXPECT_EQ(lastTerm(), term);
      EXPECT_EQ(message(), "");
      return Outcome::stored;
    }
    if (message() == kTooLongText) return Outcome::tooLong;
    if (message() == kUntypableText) return Outcome::untypable;
    EXPECT_EQ(message(), "");
    EXPECT_EQ(tab->model().newTerm, "") << "a kept term clears the field";
    return Outcome::kept;
  }
  // Imports a file with one term, so the summary is a single line and names the outcome by itself.
  // The count is checked against it: one more entry when it says added, otherwise no change.
  Outcome throughImport(const std::string& term) {
    const std::size_t before = count();
    importFile({term});
    if (summary() == "1 件を追加しました") {
      EXPECT_EQ(count(), before + 1);
      EXPECT_EQ(lastTerm(), term);
      return Outcome::stored;
    }
    EXPECT_EQ(count(), before);
    if (summary() == "すべて登録済みでした") return Outcome::kept;
    if (summary() == kTooLongSummary) return Outcome::tooLong;
    // The last possibility left: any other summary fails here and prints its text.
    EXPECT_EQ(summary(), kUntypableSummary);
    return Outcome::untypable;
  }
  Outcome throughMCP(const std::string& term) {
    const json reply = mcpCall(f, "add_dictionary_entry", {{"term", term}});
    // Every error but the "already exists" one counts as refused, since MCP does not say which of
    // its word rules was broken.
    if (reply.contains("error")) return reply["error"] == kMCPExists ? Outcome::exists : Outcome::refused;
    // Not an error: for a term stored exactly like this, MCP answers with the existing entry and
    // created set to false.
    if (reply["created"] == false) return Outcome::kept;
    // MCP stores the trimmed term, so "word\n" arrives as "word".
    EXPECT_EQ(lastTerm(), text::trimmed(term));
    return Outcome::stored;
  }
};

TEST_F(DictionaryWays, EachWayInStoresKeepsOrRefusesATermByItsOwnRules) {
  f.settings.setDictionaryMCPEnabled(true);
  for (const auto& c : termCases()) {
    SCOPED_TRACE(c.name);
    // Reset before each way, so that each meets only "Koravo". Without this, a term stored through
    // the tab would come back as kept from the import and from MCP.
    reset();
    EXPECT_STREQ(name(throughTab(c.term)), name(c.tab)) << "dictionary tab";
    reset();
    EXPECT_STREQ(name(throughImport(c.term)), name(c.import)) << "import";
    reset();
    EXPECT_STREQ(name(throughMCP(c.term)), name(c.mcp)) << "MCP";
  }
}

// "dup", "dup", "DUP" through each way into an empty dictionary: the tab and the import compare exactly,
// MCP folds case.
TEST_F(DictionaryWays, AnotherLetterCaseIsASecondEntryInTheTabAndTheImportAndTheSameWordToMCP) {
  f.settings.setDictionaryMCPEnabled(true);
  const std::vector<std::string> given{"dup", "dup", "DUP"};
  struct Way {
    const char* name;
    // Runs the whole input through one way.
    std::function<std::vector<std::string>()> feed;  // what the way said, one line per step
    std::vector<std::string> termsAfter;
    std::vector<std::string> said;
  };
  const Way ways[] = {
      {"dictionary tab",
       [&] {
         std::vector<std::string> said;
         for (const auto& term : given) {
           add(term);
           // The message and what is left in the field, joined by "|". A bare "|" means no message
           // and an emptied field, which is expected for the repeat as well as for the new terms.
           said.push_back(message() + "|" + tab->model().newTerm);
         }
         return said;
       },
       {"dup", "DUP"},
       {"|", "|", "|"}},
      {"import",
       [&] {
         // All three terms go into one file, so this also covers a repeat within a single import
         // and gives one summary instead of one answer per term.
         importFile(given);
         return std::vector<std::string>{summary()};
       },
       {"dup", "DUP"},
       {"2 件を追加しました"}},
      {"MCP",
       [&] {
         std::vector<std::string> said;
         for (const auto& term : given) {
           const json reply = mcpCall(f, "add_dictionary_entry", {{"term", term}});
           // Either the error text or created as "true" or "false". The expected answers are
           // "true" for the first "dup", "false" for its repeat and the error for "DUP".
           said.push_back(reply.contains("error") ? reply["error"].get<std::string>() : reply["created"].dump());
         }
         return said;
       },
       {"dup"},
       {"true", "false", kMCPExists}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Starts from an empty dictionary, not from the default "Koravo" entry.
    reset({});
    EXPECT_EQ(way.feed(), way.said);
    EXPECT_EQ(termsOf(f.settings.dictionary()), way.termsAfter);
    if (std::string(way.name) == "import") test::saveScreenshot(*tab, "settings", "dictionary-two-cases-imported");
  }
}

// The tab leaves two spellings of one word: MCP updates each entry keeping its own spelling, answers an
// add for the first of them, and turns neither into the other.
TEST_F(DictionaryWays, MCPKeepsBothSpellingsTheTabStoredApart) {
  f.settings.setDictionaryMCPEnabled(true);
  reset({});
  add("dup");
  add("DUP");
  ASSERT_EQ(termsOf(f.settings.dictionary()), (std::vector<std::string>{"dup", "DUP"}));
  // Both are copies, so their IDs stay at hand while the updates below replace entries in the
  // settings.
  const auto lower = f.settings.dictionary()[0];
  const auto upper = f.settings.dictionary()[1];
  // Lists first to get the current revision, since a successful update would make an older one
  // outdated. Each update also sets an alias, which shows afterwards whether it took effect.
  const auto update = [&](const DictionaryEntry& entry, const std::string& term) {
    const std::string revision = mcpCall(f, "list_dictionary", json::object())["revision"];
    return mcpCall(f, "update_dictionary_entry",
                   {{"id", entry.id.toString()}, {"expectedRevision", revision}, {"term", term}, {"aliases", {"だっぷ"}}});
  };
  // Allowed although "dup" is the same word to MCP: the entry keeps the spelling it already has.
  const json updated = update(upper, "DUP");
  ASSERT_FALSE(updated.contains("error")) << updated.dump();
  EXPECT_EQ(f.settings.dictionary()[1].aliases, std::vector<std::string>{"だっぷ"});

  // Refused in both directions, as either update would leave two entries with the same spelling.
  EXPECT_EQ(update(upper, "dup"), (json{{"error", "This word already exists"}}));
  EXPECT_EQ(update(lower, "DUP"), (json{{"error", "This word already exists"}}));
  // Answered with the ID of the first entry, whose spelling matches exactly.
  EXPECT_EQ(mcpCall(f, "add_dictionary_entry", {{"term", "dup"}})["entry"]["id"], lower.id.toString());
  // Refused even though an entry "DUP" with this very alias is stored: the add is matched against
  // the first entry of that word, "dup", and that one differs in spelling.
  EXPECT_EQ(mcpCall(f, "add_dictionary_entry", {{"term", "DUP"}, {"aliases", {"だっぷ"}}}), (json{{"error", kMCPExists}}));
  EXPECT_EQ(termsOf(f.settings.dictionary()), (std::vector<std::string>{"dup", "DUP"}));

  // Without a stored pair the rule is the same: "Other" may not take a spelling that folds to an
  // existing word.
  reset({{Uuid::random(), "dup", {}}, {Uuid::random(), "Other", {}}});
  EXPECT_EQ(update(f.settings.dictionary()[1], "DUP"), (json{{"error", "This word already exists"}}));
}

TEST_F(DictionaryWays, TheTabSaysWhyATermIsRefusedAndKeepsWhatWasTyped) {
  struct Case {
    const char* name;
    QString typed;
    std::string shownText;
  };
  const Case cases[] = {
      {"too long", QString(1001, QChar('x')), kTooLongText},
      {"a bell", QStringLiteral("a\ab"), kUntypableText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // Submits from the field itself and not through the model as add does, so it covers what a
    // user can really type.
    typeInto(child<QLineEdit>(*tab, "termField"), c.typed, true);
    settle();
    EXPECT_EQ(message(), c.shownText);
    // A refused term stays in the field to be corrected, while a term that is stored or already
    // known empties it.
    EXPECT_EQ(child<QLineEdit>(*tab, "termField")->text(), c.typed);
    EXPECT_EQ(count(), 1u);
  }
  test::saveScreenshot(*tab, "settings", "dictionary-term-refused");

  // The next accepted term has to clear the refusal message. "koravo" becomes a second entry
  // because the tab compares letter case exactly.
  typeInto(child<QLineEdit>(*tab, "termField"), QStringLiteral("koravo"), true);
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(termsOf(f.settings.dictionary()), (std::vector<std::string>{"Koravo", "koravo"}));
}

// Only the import and MCP stop at the entry limit; the tab sets none. On the tab's model: ten thousand
// rows would only slow the view down.
TEST(DictionaryFull, AtTenThousandEntriesTheImportAndMCPStopAndTheTabAdds) {
  test::SettingsPageFixture f;
  f.settings.setDictionaryMCPEnabled(true);
  std::vector<DictionaryEntry> full;
  for (std::size_t i = 0; i < DictionaryRules::kMaxEntries; ++i) full.push_back({Uuid::random(), "t" + std::to_string(i), {}});
  // The source names one stored term and one new one. "t0" is not counted, so the summary speaks
  // of one term left out.
  DictionaryTabModel model(f.settings, [] { return std::vector<std::string>{"t0", "new"}; });
  struct Case {
    const char* name;
    std::function<std::string()> feed;
    std::string said;
    std::size_t countAfter;
  };
  const Case cases[] = {
      {"dictionary tab",
       [&] {
         model.newTerm = "new";
         model.addTerm();
         // Message and field joined as "message|field": "|" stands for no message and an emptied
         // field, so the term was accepted.
         return model.message().value_or("") + "|" + model.newTerm;
       },
       "|", DictionaryRules::kMaxEntries + 1},
      {"import", [&] { return (model.importFromAquaVoice(), model.importResult().value_or("")); }, kTooManySummary,
       DictionaryRules::kMaxEntries},
      {"MCP", [&] { return mcpCall(f, "add_dictionary_entry", {{"term", "new"}}).dump(); },
       json{{"error", "Dictionary is full"}}.dump(), DictionaryRules::kMaxEntries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restored for each case, because the tab's case leaves the dictionary one entry above the
    // limit.
    f.settings.setDictionary(full);
    EXPECT_EQ(c.feed(), c.said);
    EXPECT_EQ(f.settings.dictionary().size(), c.countAfter);
  }
}

// An alias list for the links test. A single flag is enough, as the edit form and MCP are expected
// to agree on it.
struct AliasCase {
  const char* name;
  std::vector<std::string> aliases;
  bool refused;
};

TEST_F(DictionaryWays, TheAliasFieldKeepsTheByteLimitAndMCPAlsoItsCountLengthAndCharacterRules) {
  using namespace std::string_literals;
  f.settings.setDictionaryMCPEnabled(true);
  std::vector<std::string> thirty;
  std::vector<std::string> thirtyOne;
  // Puts a0 to a29 into the first list and only a30 into the second; the insert below then places
  // the thirty in front, giving a0 to a30.
  for (int i = 0; i < 31; ++i) (i < 30 ? thirty : thirtyOne).push_back("a" + std::to_string(i));
  thirtyOne.insert(thirtyOne.begin(), thirty.begin(), thirty.end());
  struct Case {
    // Shown in the trace when a check fails, and also compared to pick the case that gets a
    // screenshot.
    const char* name;
    std::vector<std::string> aliases;
    std::optional<std::string> tabRefusal;  // what the tab says; none when it stores them as given
    bool mcpRefused;
  };
  // The tab refuses only for bytes and for control characters, while MCP also refuses 31 aliases,
  // 201 characters, a tab inside and the override character. The repeat passes both.
  const Case cases[] = {
      {"30 aliases", thirty, std::nullopt, false},
      {"31 aliases", thirtyOne, std::nullopt, true},
      {"201 characters", {std::string(201, 'y')}, std::nullopt, true},
      {"1,001 bytes", {heavyCharacters(1, 999) + "bc"}, kTooLongText, true},
      {"a NUL", {"a\0b"s}, kUntypableText, true},
      {"a right-to-left override", {"a\u202Eb"}, std::nullopt, true},
      {"a tab inside", {"a\tb"}, std::nullopt, true},
      {"a repeat", {"x", "x"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry starts with an alias of its own, so a refusal can be seen as "こらぼ" still being
    // there.
    reset({{Uuid::random(), "Koravo", {"こらぼ"}}});
    auto* list = child<QListView>(*tab, "dictionaryList");
    // Selecting the row opens the alias field for this entry; the draft set below belongs to it.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    settle();
    // Set on the model, so the text arrives exactly as joined, NUL and tab included. The Return
    // key in the field then submits it.
    tab->model().aliasDraft = text::joined(c.aliases, "、");
    QTest::keyClick(child<QLineEdit>(*tab, "aliasField"), Qt::Key_Return);
    settle();
    EXPECT_EQ(message(), c.tabRefusal.value_or(""));
    // A refused draft changes nothing, so the old alias remains. An accepted one is stored in the
    // given order, with "x" twice for the repeat.
    EXPECT_EQ(f.settings.dictionary()[0].aliases, c.tabRefusal ? std::vector<std::string>{"こらぼ"} : c.aliases)
        << "dictionary tab";
    if (std::string(c.name) == "1,001 bytes") test::saveScreenshot(*tab, "settings", "dictionary-aliases-refused");
    // Ends the editing before MCP is asked, so that its answer depends on the aliases alone.
    list->clearSelection();
    settle();
    const json reply = mcpCall(f, "add_dictionary_entry", {{"term", "Other"}, {"aliases", c.aliases}});
    // The reply is cut to 200 bytes for the failure text, as it may repeat long aliases.
    EXPECT_EQ(reply.contains("error"), c.mcpRefused) << "MCP " << reply.dump().substr(0, 200);
  }
}

// The import on the tab's model: which terms it adds, and why it names the ones it leaves out.
TEST(DictionaryImportRules, AddsEachNewSpellingOnceAndSaysWhyItLeftTheOthersOut) {
  using namespace std::string_literals;
  std::vector<DictionaryEntry> nearlyFull;
  // One place short of the limit, for the case in which a single new term still fits.
  for (std::size_t i = 0; i + 1 < DictionaryRules::kMaxEntries; ++i) nearlyFull.push_back({Uuid::random(), "t" + std::to_string(i), {}});
  struct Case {
    const char* name;
    std::vector<DictionaryEntry> stored;
    std::vector<std::string> imported;
    std::vector<std::string> added;
    std::string summary;
  };
  // In the last case "t0" and "t1" are stored already and not counted, the 1,001 letters are too
  // long, "new" takes the last place, and "new2" is counted at both occurrences: 1 added, 1 too
  // long, 2 past the limit. So a term left out is counted each time, while a repeat of a stored
  // term is not counted at all.
  const Case cases[] = {
      {"repeats and another case", {}, {"dup", "dup", "DUP"}, {"dup", "DUP"}, "2 件を追加しました"},
      {"control characters", {}, {"a\0b"s, "c\nd", "e\u202Ef", "ok", "g\ah"}, {"c\nd", "e\u202Ef", "ok"},
       "3 件を追加しました\n2 件は入力できない制御文字を含むため追加しませんでした"},
      {"a trailing line break is kept", {}, {"word\n"}, {"word\n"}, "1 件を追加しました"},
      {"the full-width form of a stored term", {{Uuid::random(), "Koravo", {"こらぼ"}}},
       {"\uFF2B\uFF4F\uFF52\uFF41\uFF56\uFF4F"}, {"\uFF2B\uFF4F\uFF52\uFF41\uFF56\uFF4F"}, "1 件を追加しました"},
      {"a stored term with aliases", {{Uuid::random(), "Koravo", {"こらぼ"}}}, {"Koravo"}, {}, "すべて登録済みでした"},
      {"only left out, each time it occurs", {}, {std::string(1001, 'x'), std::string(1001, 'x')}, {},
       "2 件は長すぎるため追加しませんでした（1,000バイトまで）"},
      {"past the entry limit", nearlyFull, {"t0", std::string(1001, 'y'), "new", "new2", "new2", "t1"}, {"new"},
       "1 件を追加しました\n" + kTooLongSummary + "\n2 件は辞書が10,000語に達したため追加しませんでした"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for every case, so no entry and no summary carries over.
    test::SettingsPageFixture f;
    f.settings.setDictionary(c.stored);
    DictionaryTabModel model(f.settings, [&] { return c.imported; });
    model.importFromAquaVoice();
    // New terms must follow the stored ones, in the order of the import.
    auto expected = termsOf(c.stored);
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(termsOf(f.settings.dictionary()), expected);
    EXPECT_EQ(model.importResult(), c.summary);
    // Importing a term that is already stored must not reset the aliases of its entry.
    if (!c.stored.empty()) {
      EXPECT_EQ(f.settings.dictionary()[0].aliases, c.stored[0].aliases);
    }
  }
}

// One flag for both ways: the tab and MCP are expected to give the same answer for a link.
struct LinkCase {
  const char* name;
  std::string linkName;
  std::string url;
  bool refused;
};

// Builds an address with the given number of characters in total. The fixed start has 18, so 8,192
// characters of one byte get 8,174 letters after it. The total must not be below 18, because the
// subtraction is unsigned.
std::string urlOfCharacters(std::size_t characters, std::size_t bytesEach) {
  const std::string head = "https://u.example/";
  return head + heavyCharacters(characters - head.size(), bytesEach);
}

// Offers the same link to the tab and to MCP, each time against a store with only "GitHub" and its
// alias "ギットハブ", which the name conflicts in the cases depend on. The tab is created from f and is
// declared after it.
struct LinkWays : ::testing::Test {
  test::SettingsPageFixture f;
  std::unique_ptr<LinksTab> tab = f.show<LinksTab>(SettingsTab::links);

  void reset() {
    // Loops over a copy of the list, since each remove changes the list itself.
    for (const auto& link : std::vector<LinkStore::Link>(f.links.links())) f.links.remove(link.id);
    ASSERT_TRUE(f.links.insert("GitHub", {"ギットハブ"}, *SavedLinkURL::normalize("github.com"), std::nullopt));
    // Ends any selection, so that an edit form from an earlier case does not stay open.
    tab->model().setSelection(std::nullopt);
    settle();
  }
  std::string message() {
    auto* label = child<QLabel>(*tab, "linkMessage");
    return shown(label) ? text(label) : std::string();
  }
  // Fills in and submits the add row through the model, so the texts arrive unchanged; the refresh
  // then lets the message label catch up. The link counts as refused if the number of links stayed
  // the same.
  bool refusedThroughTab(const LinkCase& c) {
    reset();
    const std::size_t before = f.links.links().size();
    tab->model().newName = c.linkName;
    tab->model().newURL = c.url;
    tab->model().add();
    tab->refresh();
    settle();
    // The two sides must agree: either nothing was stored and a message is shown, or a link was
    // stored and there is none.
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
  // The encoded cases at the limit: "é" has two bytes, each written as three characters, so 1,362
  // of them take 8,172. With 20 plain characters that is 8,192, with 21 it is 8,193. An emoji has
  // four bytes and takes 12 characters, so 18 + 8,174 × 12 = 98,106. The address over 32 KiB has
  // 18 + 6,582 × 5 = 32,928 bytes.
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
    // Neither call needs a reset here: both helpers start with one, so a link stored through the
    // tab is gone before MCP is asked.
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
    // The link to edit starts without aliases, so after saving, an empty list means that the draft
    // was refused.
    ASSERT_TRUE(f.links.insert("Docs", {}, *SavedLinkURL::normalize("docs.example.com"), std::nullopt));
    settle();
    const auto docs = *f.links.idOfName("Docs");
    tab->model().setSelection(docs);
    // Takes the form's current draft and changes only the aliases; name and address go back as
    // they were, so a refusal can only come from the aliases.
    auto draft = tab->model().draft();
    draft.aliases = text::joined(c.aliases, "、");
    tab->model().editDraft(draft);
    tab->model().saveEdit();
    tab->refresh();
    settle();
    const auto* link = tab->model().selectedLink();
    ASSERT_NE(link, nullptr);
    // Read back from the store's link and not from the draft, which may still hold the refused
    // text.
    EXPECT_EQ(link->aliases.empty(), c.refused) << "links tab";
    EXPECT_EQ(!message().empty(), c.refused);
    if (c.refused && std::string(c.name) == "the name of another link") {
      // "GITHUB" clashes with the stored name "GitHub": names and aliases share one set across
      // links, and letter case does not separate them.
      EXPECT_EQ(message(), "名前か別名が、ほかのリンクの名前か別名と重なっています");
      test::saveScreenshot(*tab, "settings", "links-alias-refused");
    }
    // The form is closed and "Docs" removed, so that MCP meets the same starting links in every
    // case.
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
  // Changes the row with SQL, past the checks an address goes through on the normal way in.
  ASSERT_TRUE(f.links.execute("UPDATE links SET url = CAST(X'68747470733A2F2F782EFF2F' AS TEXT) WHERE name = 'Bad URL'"));
  // The list is held in memory, so it has to be read again for the changed row to matter. After
  // that only "GitHub" is listed.
  f.links.reload();
  ASSERT_EQ(f.links.links().size(), 1u);

  tab->model().newName = "Bad URL";
  tab->model().newURL = "new.example";
  tab->model().add();
  // Read from the model directly, so no refresh of the tab is needed first.
  EXPECT_EQ(tab->model().message(), "「Bad URL」という名前のリンクがすでにあります");
  EXPECT_EQ(mcpCall(f, "add_link", {{"name", "Bad URL"}, {"url", "new.example"}}),
            (json{{"error", "This name already exists. List links and explicitly update its ID."}}));
  // Reads the table once more: had either add replaced the row with a readable address, it would
  // now be listed as a second link.
  f.links.reload();
  EXPECT_EQ(f.links.links().size(), 1u) << "the unreadable row was rewritten";
}

TEST_F(LinkWays, TheAddRowSaysWhyALinkIsRefused) {
  reset();
  typeInto(child<QLineEdit>(*tab, "newName"), QStringLiteral("Long"));
  // Submitting in the address field sends the whole row, including the name typed before it. The
  // address is one character past the limit.
  typeInto(child<QLineEdit>(*tab, "newURL"), QString::fromStdString(urlOfCharacters(8193, 1)), true);
  settle();
  EXPECT_EQ(message(), "URLは http か https のアドレスで、保存される形（日本語や記号は%で符号化）で8,192文字以内にしてください");
  EXPECT_EQ(f.links.links().size(), 1u);
  test::saveScreenshot(*tab, "settings", "links-url-refused");

  // The name is the alias of "GitHub" and the address is acceptable, so the message must change
  // from the address to the name conflict.
  typeInto(child<QLineEdit>(*tab, "newName"), QStringLiteral("ギットハブ"));
  typeInto(child<QLineEdit>(*tab, "newURL"), QStringLiteral("example.com"), true);
  settle();
  EXPECT_EQ(message(), "名前か別名が、ほかのリンクの名前か別名と重なっています");
  test::saveScreenshot(*tab, "settings", "links-name-refused");
}

}  // namespace
}  // namespace koravo
