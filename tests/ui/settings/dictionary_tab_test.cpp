// The dictionary tab over the real settings model and defaults store: what a user sees and what is
// stored after adding, selecting, editing aliases, deleting and importing.
#include "ui/settings/dictionary_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/text/utf8.h"
#include "app/settings/dictionary_list_model.h"
#include "app/settings/dictionary_tab_model.h"
#include "ui/settings/dictionary_row_delegate.h"

#include "tests/support/repeated_text.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QListView>
#include <QPushButton>

#include <fstream>

namespace koravo {
namespace {

using test::child;
using test::shown;
using test::text;
using test::typeInto;

// Drives a dictionary tab on a real settings fixture through its widgets and compares three views
// of the result: the bytes in the store, the rows the delegate draws and the settings model. The
// tab is built from f and so must be declared after it; members are destroyed in reverse order, so
// the tab goes before the settings it uses. The widgets are looked up by object name on every
// call. The helpers add and select end with settle, so a test can check right after them.
struct DictionaryTabTest : ::testing::Test {
  test::SettingsPageFixture f;
  std::unique_ptr<DictionaryTab> tab = f.show<DictionaryTab>(SettingsTab::dictionary);

  QListView* list() { return child<QListView>(*tab, "dictionaryList"); }
  QLineEdit* termField() { return child<QLineEdit>(*tab, "termField"); }
  QLineEdit* aliasField() { return child<QLineEdit>(*tab, "aliasField"); }
  QWidget* aliasRow() { return child<QWidget>(*tab, "aliasRow"); }
  // Decodes the terms from the bytes in the store instead of asking the settings model, so a
  // change that reached only memory would show up as a mismatch. A missing value and bytes that do
  // not decode both come back as an empty list.
  std::vector<std::string> storedTerms() {
    std::vector<std::string> terms;
    const auto data = f.store->dataValue("dictionary");
    if (!data) return terms;
    for (const auto& entry : decodeDictionaryEntries(std::string(data->begin(), data->end())).value_or(std::vector<DictionaryEntry>{})) {
      terms.push_back(entry.term);
    }
    return terms;
  }
  // Rows as the delegate words them, in list order: the term alone, or the term, " / " and its
  // aliases, as in "FromMCP / えむしーぴー".
  std::vector<std::string> rowTexts() {
    std::vector<std::string> rows;
    for (int i = 0; i < list()->model()->rowCount(); ++i) {
      const auto lines = DictionaryRowDelegate::linesOf(list()->model()->index(i, 0));
      rows.push_back(lines.term.toStdString() + (lines.aliases.isEmpty() ? "" : " / " + lines.aliases.toStdString()));
    }
    return rows;
  }
  void add(const QString& term) {
    typeInto(termField(), term);
    QTest::mouseClick(child<QPushButton>(*tab, "addTerm"), Qt::LeftButton);
    test::SettingsPageFixture::settle();
  }
  // Replaces the selection with exactly these rows. The Select flag adds to what is selected, so
  // the old selection has to be cleared first, and several rows stay selected together. Events are
  // settled once, after the last row.
  void select(std::initializer_list<int> rows) {
    list()->clearSelection();
    for (int row : rows) list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::Select);
    test::SettingsPageFixture::settle();
  }
};

TEST_F(DictionaryTabTest, AddingTrimsComparesExactlyAndNeverTakesBlanks) {
  EXPECT_TRUE(shown(child<QWidget>(*tab, "emptyDictionary")));
  EXPECT_EQ(text(child<QLabel>(*tab, "emptyDictionaryTitle")), "用語がありません");
  test::saveScreenshot(*tab, "settings", "dictionary-empty");

  // The ideographic space U+3000, the plain space and the tab around the word are all trimmed, so
  // "Koravo" is what reaches the store.
  add(QStringLiteral("\u3000 Koravo\t"));
  EXPECT_EQ(storedTerms(), std::vector<std::string>{"Koravo"});
  EXPECT_EQ(termField()->text(), QString());
  EXPECT_FALSE(shown(child<QWidget>(*tab, "emptyDictionary")));

  add(QStringLiteral("Koravo"));  // same spelling: nothing added, the field still empties
  EXPECT_EQ(termField()->text(), QString());
  add(QStringLiteral("koravo"));  // another letter case is a second entry
  EXPECT_EQ(storedTerms(), (std::vector<std::string>{"Koravo", "koravo"}));
  EXPECT_EQ(termField()->text(), QString());
  EXPECT_FALSE(shown(child<QLabel>(*tab, "dictionaryMessage")));

  // Blank input is stopped on two paths: the button is disabled, and Return adds nothing. The
  // field keeps its three spaces, unlike after a repeated term, which empties it.
  typeInto(termField(), QStringLiteral("   "));
  EXPECT_FALSE(child<QPushButton>(*tab, "addTerm")->isEnabled());
  QTest::keyClick(termField(), Qt::Key_Return);
  EXPECT_EQ(termField()->text(), QStringLiteral("   "));
  EXPECT_EQ(storedTerms().size(), 2u);
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Koravo", "koravo"}));
}

TEST_F(DictionaryTabTest, TheAliasFieldEditsTheOneSelectedTermAndGuardsItFromMCP) {
  add(QStringLiteral("Claude Code"));
  add(QStringLiteral("Tandel"));
  EXPECT_FALSE(shown(aliasRow()));
  select({0});
  ASSERT_TRUE(shown(aliasRow()));
  // The selected entry's ID is published as the one being edited; it is gone again once the
  // selection ends or the tab is hidden.
  EXPECT_EQ(f.settings.dictionaryEditingID(), f.settings.dictionary()[0].id);

  typeInto(aliasField(), QStringLiteral(" クロードコード 、くろーど,,　claude ，"), true);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(f.settings.dictionary()[0].aliases, (std::vector<std::string>{"クロードコード", "くろーど", "claude"}));
  EXPECT_EQ(rowTexts()[0], "Claude Code / クロードコード、くろーど、claude");
  // Saving does not rewrite the field: it still shows the text as typed, with its spaces and
  // doubled commas, while the row shows the cleaned list.
  EXPECT_EQ(aliasField()->text(), QStringLiteral(" クロードコード 、くろーど,,　claude ，"));
  test::saveScreenshot(*tab, "settings", "dictionary-alias-editing");

  // Submitting an empty field is how the aliases are removed; it is not ignored as blank input is
  // in the term field.
  typeInto(aliasField(), QString(), true);
  test::SettingsPageFixture::settle();
  EXPECT_TRUE(f.settings.dictionary()[0].aliases.empty());
}

// The tab limits neither the length of a term nor the number of aliases, only the bytes of each; the
// longest entry its fields can hold still lists whole on one MCP page.
TEST_F(DictionaryTabTest, ALongTermWithManyAliasesIsStoredAsTypedAndListedWhole) {
  f.settings.setDictionaryMCPEnabled(true);
  // 150 times two characters of three bytes each: 300 characters but 900 bytes, so the term passes
  // a limit that counts bytes.
  const QString term = QString::fromStdString(test::repeated("用語", 150));
  QStringList aliases;
  for (int i = 1; i <= 40; ++i) aliases << QStringLiteral("よみ%1").arg(i);
  add(term);
  select({0});
  typeInto(aliasField(), aliases.join(QStringLiteral("、")), true);
  test::SettingsPageFixture::settle();
  ASSERT_EQ(f.settings.dictionary().size(), 1u);
  EXPECT_EQ(text::graphemeCount(f.settings.dictionary()[0].term), 300u);
  EXPECT_EQ(f.settings.dictionary()[0].aliases.size(), 40u);
  EXPECT_EQ(f.settings.dictionary()[0].aliases.back(), "よみ40");
  EXPECT_FALSE(shown(child<QLabel>(*tab, "dictionaryMessage")));
  EXPECT_EQ(rowTexts()[0], term.toStdString() + " / " + aliases.join(QStringLiteral("、")).toStdString());
  test::saveScreenshot(*tab, "settings", "dictionary-long-term-many-aliases");

  // Asks for the list through the bridge as a client would, with the generation current at the
  // time of the call. MCP had to be enabled above for this.
  const auto listed = [&] {
    return nlohmann::json::parse(
        f.bridge.handle(nlohmann::json{{"name", "list_dictionary"}, {"arguments", nlohmann::json::object()}}.dump(),
                        f.bridge.generation()));
  };
  EXPECT_EQ(listed()["entries"], nlohmann::json::array({DictionaryCommands::entryObject(f.settings.dictionary()[0])}));

  // The alias field full of aliases of 1,000 bytes each, "、" between them.
  const QString heavy(333, QChar(0x8A9E));  // 語, three bytes each
  // Each alias takes 333 characters and one separator, but the last needs no separator, hence the
  // + 1. With a maxLength of 1,001 this gives 1,002 / 334 = 3: three aliases and two separators
  // fill the field exactly. At 333 × 3 = 999 bytes, each alias stays within the byte limit.
  const int fitting = (aliasField()->maxLength() + 1) / static_cast<int>(heavy.size() + 1);
  typeInto(aliasField(), QStringList(fitting, heavy).join(QStringLiteral("、")), true);
  test::SettingsPageFixture::settle();
  const auto& entry = f.settings.dictionary()[0];
  // The aliases are all the same text, so the full count also shows that repeats within one entry
  // are kept.
  EXPECT_EQ(entry.aliases.size(), static_cast<std::size_t>(fitting));
  // One reply is kept for both checks, so that the entry and the null nextOffset, which says no
  // page follows, belong to the same listing.
  const auto page = listed();
  EXPECT_EQ(page["entries"], nlohmann::json::array({DictionaryCommands::entryObject(entry)}));
  EXPECT_EQ(page["nextOffset"], nullptr);
}

TEST_F(DictionaryTabTest, ChangingTheSelectionSavesTheDraftFirstAndSeveralSelectedHideTheField) {
  add(QStringLiteral("A"));
  add(QStringLiteral("B"));
  select({0});
  // Typed but not submitted: the change of selection alone has to save this draft, and to the
  // entry that was selected while it was typed.
  typeInto(aliasField(), QStringLiteral("エー"));
  select({1});
  EXPECT_EQ(f.settings.dictionary()[0].aliases, std::vector<std::string>{"エー"});
  EXPECT_EQ(aliasField()->text(), QString());
  typeInto(aliasField(), QStringLiteral("ビー"));
  // Moving from one selected row to two saves the draft of B first, then ends editing: with
  // several rows there is no single entry for the field to belong to, so both the draft and the
  // editing ID are cleared.
  select({0, 1});
  EXPECT_EQ(f.settings.dictionary()[1].aliases, std::vector<std::string>{"ビー"});
  EXPECT_FALSE(shown(aliasRow()));
  EXPECT_EQ(tab->model().aliasDraft, "");
  EXPECT_EQ(f.settings.dictionaryEditingID(), std::nullopt);
}

TEST_F(DictionaryTabTest, DeletingTheSelectedTermHidesTheFieldAndTheLastOneShowsTheEmptyList) {
  add(QStringLiteral("A"));
  add(QStringLiteral("B"));
  select({1});
  // The Delete key is handled on the list, so the list gets the focus before the key is sent.
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Delete);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(storedTerms(), std::vector<std::string>{"A"});
  // The selection does not move on to the remaining row after a delete, which is why A has to be
  // selected before the next one.
  EXPECT_FALSE(shown(aliasRow()));
  select({0});
  QTest::keyClick(list(), Qt::Key_Delete);
  test::SettingsPageFixture::settle();
  EXPECT_TRUE(storedTerms().empty());
  EXPECT_TRUE(shown(child<QWidget>(*tab, "emptyDictionary")));
}

TEST_F(DictionaryTabTest, TheSelectedEntryIsRefusedToMCPUntilTheTabIsLeftWhichSavesItsDraft) {
  f.settings.setDictionaryMCPEnabled(true);
  add(QStringLiteral("A"));
  select({0});
  typeInto(aliasField(), QStringLiteral("エー"));
  // Reads the current revision before each update, so a refusal comes from the entry being edited
  // and not from an outdated revision.
  const auto update = [&] {
    const auto call = [&](const std::string& tool, nlohmann::json arguments) {
      return nlohmann::json::parse(
          f.bridge.handle(nlohmann::json{{"name", tool}, {"arguments", std::move(arguments)}}.dump(), f.bridge.generation()));
    };
    const auto revision = call("list_dictionary", nlohmann::json::object())["revision"];
    return call("update_dictionary_entry", {{"id", f.settings.dictionary()[0].id.toString()},
                                            {"expectedRevision", revision},
                                            {"term", "A2"},
                                            {"aliases", nlohmann::json::array()}});
  };
  EXPECT_EQ(update()["error"], "This entry is being edited in Koravo Voice. Finish editing before retrying.");
  EXPECT_EQ(f.settings.dictionary()[0].term, "A");

  // No settle follows, so the draft must be saved and the editing ID released while the tab is
  // being hidden.
  tab->hide();
  // Checked before the next update, because that one sends an empty alias list and would replace
  // the saved draft.
  EXPECT_EQ(f.settings.dictionary()[0].aliases, std::vector<std::string>{"エー"});
  EXPECT_EQ(f.settings.dictionaryEditingID(), std::nullopt);
  EXPECT_FALSE(update().contains("error"));
  EXPECT_EQ(f.settings.dictionary()[0].term, "A2");
}

TEST_F(DictionaryTabTest, ChangesMadeElsewhereAreShown) {
  // Goes through the settings model and not the tab's fields, so the row appears only if the tab
  // follows changes from outside.
  f.settings.setDictionary({{Uuid::random(), "FromMCP", {"えむしーぴー"}}});
  test::SettingsPageFixture::settle();
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"FromMCP / えむしーぴー"});
}

// The import against settings files on disk: results shown, and nothing already stored is lost.
struct ImportStep {
  const char* name;
  std::optional<std::string> file;  // none removes the file
  // The whole result text, compared exactly.
  std::string shownText;
  // The complete stored list in order, not only what this step added.
  std::vector<std::string> termsAfter;
};

TEST_F(DictionaryTabTest, ImportAddsOnlyNewTermsAndSaysWhatHappened) {
  // The one stored entry has an alias, so the loop can check that importing a list which names
  // "Koravo" again leaves the entry as it was.
  f.settings.setDictionary({{Uuid::random(), "Koravo", {"こらぼ"}}});
  const auto file = f.folder / "Aqua Voice/settings.json";
  std::filesystem::create_directories(file.parent_path());
  // The steps share one dictionary and must run in this order: "again" finds everything registered
  // only because "valid" stored it. In "wrong types" the number 3 makes the whole list unusable,
  // so not even "Tandel" is added. In "valid" one term is stored already, " Tandel " is trimmed
  // and its second occurrence is a repeat, which leaves 2 new terms.
  const ImportStep steps[] = {
      {"missing", std::nullopt, "Aqua Voice の用語が見つかりませんでした", {"Koravo"}},
      {"empty file", "", "Aqua Voice の用語が見つかりませんでした", {"Koravo"}},
      {"wrong types", R"({"dictionary":["Tandel", 3]})", "Aqua Voice の用語が見つかりませんでした", {"Koravo"}},
      {"valid", R"({"dictionary":["Koravo", " Tandel ", "Avalon", "Tandel"]})", "2 件を追加しました",
       {"Koravo", "Tandel", "Avalon"}},
      {"again", R"({"dictionary":["Koravo", "Tandel"]})", "すべて登録済みでした", {"Koravo", "Tandel", "Avalon"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.file) {
      // The temporary stream is closed at the end of this statement, so the text is on disk before
      // the import button is clicked. An empty string still creates a file, unlike no value.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << *step.file;
    } else {
      // In the first step there is no file yet; remove then returns false and does not throw.
      std::filesystem::remove(file);
    }
    QTest::mouseClick(child<QPushButton>(*tab, "importAquaVoice"), Qt::LeftButton);
    test::SettingsPageFixture::settle();
    EXPECT_EQ(text(child<QLabel>(*tab, "importResult")), step.shownText);
    EXPECT_EQ(storedTerms(), step.termsAfter);
    EXPECT_EQ(f.settings.dictionary()[0].aliases, std::vector<std::string>{"こらぼ"});
  }
  test::saveScreenshot(*tab, "settings", "dictionary-imported");
}

TEST_F(DictionaryTabTest, ImportLeavesOutTermsPastTheByteLimitAndSaysWhy) {
  const auto file = f.folder / "Aqua Voice/settings.json";
  std::filesystem::create_directories(file.parent_path());
  std::string heavy = "b";  // one character of 1,201 bytes
  for (int i = 0; i < 600; ++i) heavy += "\u0301";
  // Two of the six are past 1,000 bytes: the 1,001 letters, and the single character with its 600
  // accents (1 + 600 × 2 = 1,201 bytes). The 201-letter term and the one with a line break are
  // stored, so 4 are added.
  const nlohmann::json dictionary = {std::string(201, 'x'), std::string(1001, 'y'), heavy, std::string(200, 'z'), "Fits", "Line\nbreak"};
  std::ofstream(file, std::ios::binary | std::ios::trunc) << nlohmann::json{{"dictionary", dictionary}}.dump();
  QTest::mouseClick(child<QPushButton>(*tab, "importAquaVoice"), Qt::LeftButton);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(text(child<QLabel>(*tab, "importResult")),
            "4 件を追加しました\n2 件は長すぎるため追加しませんでした（1,000バイトまで）");
  EXPECT_EQ(storedTerms(), (std::vector<std::string>{std::string(201, 'x'), std::string(200, 'z'), "Fits", "Line\nbreak"}));
  test::saveScreenshot(*tab, "settings", "dictionary-import-left-out");
}

// The count limit, on the tab's model alone: ten thousand rows would only slow the view down.
TEST(DictionaryImport, StopsAtTheEntryLimitAndSaysWhyInBothLanguages) {
  test::SettingsPageFixture f;
  std::vector<DictionaryEntry> entries;
  // Fills all places but one: the condition i + 1 < kMaxEntries stops one entry short of the
  // limit.
  for (std::size_t i = 0; i + 1 < DictionaryCommands::kMaxEntries; ++i) entries.push_back({Uuid::random(), "t" + std::to_string(i), {}});
  f.settings.setDictionary(entries);
  // "t0" is stored already and is not counted, "new" takes the last place, and "new2" and "new3"
  // are left out: 1 added, 2 refused.
  std::vector<std::string> imported{"t0", "new", "new2", "new3"};
  // The source captures the vector by reference, so assigning to imported later changes what the
  // next import reads.
  DictionaryTabModel model(f.settings, [&] { return imported; });
  model.importFromAquaVoice();
  EXPECT_EQ(model.importResult(), "1 件を追加しました\n2 件は辞書が10,000語に達したため追加しませんでした");
  EXPECT_EQ(f.settings.dictionary().size(), DictionaryCommands::kMaxEntries);
  EXPECT_EQ(f.settings.dictionary().back().term, "new");

  setCurrentDisplayLanguage(DisplayLanguage::English);
  // "new" is stored by now, so nothing is added and the summary has no line for added terms, only
  // the reason for the two left out.
  model.importFromAquaVoice();
  EXPECT_EQ(model.importResult(), "Left out because the dictionary reached 10,000 terms: 2");
  // The dictionary is still full, yet these terms are reported as too long and as holding a
  // control character: those reasons take precedence over the entry limit.
  imported = {"new", std::string(1001, 'y'), "a\x01"};
  model.importFromAquaVoice();
  EXPECT_EQ(model.importResult(),
            "Left out as too long (over 1,000 bytes): 1\n"
            "Left out for holding a control character that cannot be typed: 1");
  f.settings.setDictionary({});
  // The second "a" repeats a term added in the same import; it counts neither as added nor as left
  // out.
  imported = {"a", "a"};
  model.importFromAquaVoice();
  EXPECT_EQ(model.importResult(), "Terms added: 1");
  model.importFromAquaVoice();
  EXPECT_EQ(model.importResult(), "All were already registered");
  // The display language is set outside the fixture and outlives it, so it is put back for the
  // tests that expect Japanese texts.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

}  // namespace
}  // namespace koravo
