/*
 * Checks how stored defaults become a SettingsValues and how the two JSON settings are written
 * back. A table gives a key, what is stored and the text it should read as; fieldText turns the
 * resulting field into that text, so a single loop covers enums, flags, strings and JSON alike.
 * The fixture hands out empty stores in a temporary folder and sends the shared log there, which
 * lets tests search what was logged. The last two tests derive the model configuration and the
 * vocabulary terms from plain values and need no store.
 */
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/settings/settings_values.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace koravo {
namespace {

namespace fs = std::filesystem;
namespace keys = settings_keys;

// A valid id in the form the encoder writes; rows compare whole JSON texts, so the letter case
// matters.
const char* kEntryId = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Each field as text, so one table can state what every key reads as.
std::string fieldText(const SettingsValues& v, std::string_view key) {
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  if (key == keys::speechProvider) return std::string(rawValue(v.speechProvider));
  if (key == keys::transcriptionMode) return std::string(rawValue(v.mode));
  if (key == keys::localeIdentifier) return v.localeIdentifier;
  if (key == keys::dictionaryMCPEnabled) return flag(v.dictionaryMCPEnabled);
  if (key == keys::linkMCPEnabled) return flag(v.linkMCPEnabled);
  if (key == keys::linkVoiceAction) return std::string(rawValue(v.linkVoiceAction));
  if (key == keys::browserVoiceLinksEnabled) return flag(v.browserVoiceLinksEnabled);
  // An encoding failure shows up as ?, which no row expects, so it cannot pass for an empty
  // dictionary.
  if (key == keys::dictionary) return encodeDictionaryEntries(v.dictionary).value_or("?");
  if (key == keys::pressSendKeyAfterInsert) return flag(v.pressSendKeyAfterInsert);
  if (key == keys::sendOnVoiceCommand) return flag(v.sendOnVoiceCommand);
  if (key == keys::editSelectionByVoice) return flag(v.editSelectionByVoice);
  if (key == keys::sendKey) return std::string(rawValue(v.sendKey));
  if (key == keys::playSounds) return flag(v.playSounds);
  if (key == keys::duckAudioWhileRecording) return flag(v.duckAudioWhileRecording);
  if (key == keys::useScreenContext) return flag(v.useScreenContext);
  if (key == keys::keepHistoryAudio) return flag(v.keepHistoryAudio);
  if (key == keys::showRecordingHUD) return flag(v.showRecordingHUD);
  if (key == keys::launchAtLogin) return flag(v.launchAtLogin);
  if (key == keys::detailedLogging) return flag(v.detailedLogging);
  if (key == keys::mailSignature) return v.mailSignature;
  if (key == keys::modelPreference) return std::string(rawValue(v.modelPreference));
  if (key == keys::apiProvider) return std::string(rawValue(v.apiProvider));
  if (key == keys::apiModels) return encodeAPIModels(v.apiModels).value_or("?");
  if (key == keys::customBaseURL) return v.customBaseURL;
  // A key without a branch above fails the test here instead of comparing as an empty string,
  // which is a legitimate reading for mailSignature and customBaseURL.
  ADD_FAILURE() << "no field for " << key;
  return {};
}

// The checks run over this list, so a new setting belongs here, in a branch of fieldText and in at
// least one row of readCases. A listed key without rows is reported by the first loop of
// EveryKeyReadsByItsRule.
constexpr std::string_view kAllKeys[] = {
    keys::speechProvider,   keys::transcriptionMode,     keys::localeIdentifier,
    keys::dictionaryMCPEnabled, keys::linkMCPEnabled,    keys::linkVoiceAction,
    keys::browserVoiceLinksEnabled, keys::dictionary,    keys::pressSendKeyAfterInsert,
    keys::sendOnVoiceCommand, keys::editSelectionByVoice, keys::sendKey,
    keys::playSounds,       keys::duckAudioWhileRecording, keys::useScreenContext,
    keys::keepHistoryAudio, keys::showRecordingHUD,      keys::launchAtLogin,
    keys::detailedLogging,  keys::mailSignature,         keys::modelPreference,
    keys::apiProvider,      keys::apiModels,             keys::customBaseURL,
};

// One row: with stored as the sole value in the store, the field behind key must read as the text
// in reads.
struct ReadCase {
  std::string_view key;
  std::optional<DefaultsValue> stored;  // none: nothing stored
  std::string reads;
};

std::vector<ReadCase> readCases() {
  const auto entry = std::string(R"([{"id":")") + kEntryId + R"(","term":"Kubernetes","aliases":["クバネティス"]}])";
  // Lower-case id and no aliases: its row expects the id in upper case and an empty aliases array
  // once the entry is encoded again.
  const auto lowerEntry = std::string(R"([{"id":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","term":"K"}])");
  // Raw values match exactly, so Avalon or fast falls back to the default, as does a value of the
  // wrong type such as true, data or an array. An empty locale is still a string and is kept as it
  // is, not replaced by ja-JP.
  std::vector<ReadCase> cases = {
      {keys::speechProvider, std::nullopt, "apple"},
      {keys::speechProvider, "avalon", "avalon"},
      {keys::speechProvider, "Avalon", "apple"},
      {keys::speechProvider, "apple", "apple"},
      {keys::speechProvider, true, "apple"},
      {keys::transcriptionMode, std::nullopt, "Formatted"},
      {keys::transcriptionMode, "Fast", "Fast"},
      {keys::transcriptionMode, "fast", "Formatted"},
      {keys::transcriptionMode, "Formatted", "Formatted"},
      {keys::transcriptionMode, DefaultsValue::data("Fast"), "Formatted"},
      {keys::localeIdentifier, std::nullopt, "ja-JP"},
      {keys::localeIdentifier, "en-US", "en-US"},
      {keys::localeIdentifier, "", ""},
      {keys::localeIdentifier, DefaultsValue::Array{"en-US"}, "ja-JP"},
      {keys::linkVoiceAction, std::nullopt, "open"},
      {keys::linkVoiceAction, "insert", "insert"},
      {keys::linkVoiceAction, "Insert", "open"},
      {keys::sendKey, std::nullopt, "commandReturn"},
      {keys::sendKey, "return", "return"},
      {keys::sendKey, "Return", "commandReturn"},
      {keys::modelPreference, std::nullopt, "onDevice"},
      {keys::modelPreference, "ownAPI", "ownAPI"},
      {keys::modelPreference, "ownapi", "onDevice"},
      {keys::apiProvider, std::nullopt, "openAI"},
      {keys::apiProvider, "openRouter", "openRouter"},
      {keys::apiProvider, "custom", "custom"},
      {keys::apiProvider, "OpenRouter", "openAI"},
      {keys::mailSignature, std::nullopt, ""},
      {keys::mailSignature, "山田\n太郎", "山田\n太郎"},
      {keys::customBaseURL, std::nullopt, ""},
      {keys::customBaseURL, "http://localhost:8080/v1", "http://localhost:8080/v1"},
      {keys::dictionary, std::nullopt, "[]"},
      {keys::dictionary, DefaultsValue::data(entry), entry},
      {keys::dictionary, DefaultsValue::data(lowerEntry),
       std::string(R"([{"id":")") + kEntryId + R"(","term":"K","aliases":[]}])"},
      {keys::dictionary, DefaultsValue::data("[]"), "[]"},
      {keys::apiModels, std::nullopt, "{}"},
      {keys::apiModels, DefaultsValue::data(R"({"openRouter":"google/gemma-3-4b-it"})"),
       R"({"openRouter":"google/gemma-3-4b-it"})"},
  };
  for (auto key : {keys::dictionaryMCPEnabled, keys::linkMCPEnabled, keys::pressSendKeyAfterInsert,
                   keys::launchAtLogin, keys::detailedLogging}) {
    // Default false: the store's coercing boolean reading.
    cases.push_back({key, std::nullopt, "false"});
    cases.push_back({key, true, "true"});
    cases.push_back({key, false, "false"});
    // Text and numbers are converted for this group: YES and 1 read as true, NO as false.
    cases.push_back({key, "YES", "true"});
    cases.push_back({key, "NO", "false"});
    cases.push_back({key, 1, "true"});
  }
  for (auto key : {keys::browserVoiceLinksEnabled, keys::sendOnVoiceCommand, keys::editSelectionByVoice,
                   keys::playSounds, keys::duckAudioWhileRecording, keys::useScreenContext, keys::keepHistoryAudio,
                   keys::showRecordingHUD}) {
    // Default true: only a stored boolean counts.
    cases.push_back({key, std::nullopt, "true"});
    cases.push_back({key, false, "false"});
    cases.push_back({key, true, "true"});
    // The same NO that reads as false in the group above leaves this one at true, and so does the
    // number 0; turning such a setting off takes a real boolean false.
    cases.push_back({key, "NO", "true"});
    cases.push_back({key, 0, "true"});
  }
  return cases;
}

class SettingsValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DebugLog::shared is one object for the whole process, so its folder is remembered and put
    // back in TearDown. That runs before the members are destroyed, so the logger has already left
    // the folder when dir goes.
    previousLogFolder = DebugLog::shared().folder();
    DebugLog::shared().setFolder(dir.path() / "logs");
  }
  void TearDown() override { DebugLog::shared().setFolder(previousLogFolder); }
  // The counter gives a new domain name on each call, case1, then case2, so a value set for one
  // row cannot reach the next although they share dir.
  std::shared_ptr<DefaultsStore> freshStore() {
    return DefaultsStore::forDomain("case" + std::to_string(++stores), dir.path());
  }
  std::string logText() {
    // If no log was written the stream does not open and the result is empty, so a search in it
    // finds nothing.
    std::ifstream in(dir.path() / "logs" / "debug.log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  test::TempDir dir;
  fs::path previousLogFolder;
  int stores = 0;
};

TEST_F(SettingsValuesTest, EveryKeyReadsByItsRule) {
  const auto cases = readCases();
  // Every key of the model has rows.
  for (auto key : kAllKeys) {
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const ReadCase& c) { return c.key == key; })) << key;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? c.stored->toJson().dump() : "(none)"));
    auto store = freshStore();
    if (c.stored) store->set(c.key, *c.stored);
    const auto values = readSettingsValues(*store);
    EXPECT_EQ(fieldText(values, c.key), c.reads);
    // No other field moves off its default.
    for (auto other : kAllKeys) {
      if (other != c.key) {
        // Compared as text against a default-built SettingsValues, so a value that leaks into a
        // neighbouring field is reported under that field's key. This works because the row's
        // store holds nothing else.
        EXPECT_EQ(fieldText(values, other), fieldText(SettingsValues{}, other)) << other;
      }
    }
  }
}

TEST_F(SettingsValuesTest, EmptyStoreGivesEveryDefault) {
  auto store = freshStore();
  const auto values = readSettingsValues(*store);
  EXPECT_EQ(values, SettingsValues{});
  // The equality above would hold whatever the defaults are; these literals pin some of them to
  // fixed values.
  EXPECT_EQ(values.mode, TranscriptionMode::formatted);
  EXPECT_EQ(values.localeIdentifier, "ja-JP");
  EXPECT_TRUE(values.playSounds);
  EXPECT_FALSE(values.detailedLogging);
  // Reading never writes.
  EXPECT_TRUE(store->values().empty());
}

TEST_F(SettingsValuesTest, AnEntryWithoutAliasesKeepsTheRestOfTheDictionary) {
  auto store = freshStore();
  // aliases may be missing but term may not: this entry loads with an empty list, while the entry
  // without term in the next test makes the dictionary unreadable.
  const std::string bytes = std::string(R"([{"id":")") + kEntryId + R"(","term":"Claude"}])";
  store->set(keys::dictionary, DefaultsValue::data(bytes));
  const auto values = readSettingsValues(*store);
  ASSERT_EQ(values.dictionary.size(), 1u);
  EXPECT_EQ(values.dictionary[0].term, "Claude");
  EXPECT_TRUE(values.dictionary[0].aliases.empty());
}

struct UnreadableCase {
  const char* name;
  std::string_view key;
  DefaultsValue stored;
};

// Follows one unreadable value through its life: read as empty, copied under the key plus
// .unreadable, left alone by a second read and by a save, then joined by a copy under .2 when a
// different bad value turns up.
TEST_F(SettingsValuesTest, UndecodableJsonReadsEmptyIsLoggedAndKeptAsideBeforeTheFirstWrite) {
  // The rows fail in different ways: text that is not JSON, JSON of the wrong shape, and a
  // well-formed [] stored as a string where data is expected.
  const UnreadableCase cases[] = {
      {"dictionary without term", keys::dictionary, DefaultsValue::data(R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"}])")},
      {"dictionary with a bad id", keys::dictionary, DefaultsValue::data(R"([{"id":"nope","term":"x"}])")},
      {"dictionary not JSON", keys::dictionary, DefaultsValue::data("\xff\x00garbage")},
      {"dictionary as a string", keys::dictionary, "[]"},
      {"models with a number", keys::apiModels, DefaultsValue::data(R"({"openAI": 4})")},
      {"models as an array", keys::apiModels, DefaultsValue::data(R"(["gpt"])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = freshStore();
    store->set(c.key, c.stored);
    const std::string aside = std::string(c.key) + ".unreadable";

    auto values = readSettingsValues(*store);
    EXPECT_EQ(fieldText(values, c.key), c.key == keys::dictionary ? "[]" : "{}");
    // The stored value must exist in a second place as soon as it has been read, because the
    // settings now hold an empty value and the save below puts that over the original.
    EXPECT_EQ(store->object(aside), c.stored);
    EXPECT_NE(logText().find(aside), std::string::npos);

    // Reading again at the next launch does not pile up copies.
    readSettingsValues(*store);
    EXPECT_FALSE(store->contains(aside + ".2"));

    // The first write replaces the key; the copy stays.
    if (c.key == keys::dictionary) {
      saveJSON(*store, std::vector<DictionaryEntry>{}, c.key);
    } else {
      saveJSON(*store, APIModels{}, c.key);
    }
    EXPECT_EQ(store->object(aside), c.stored);

    // Another undecodable value later is kept beside the first, never over it.
    store->set(c.key, DefaultsValue::data("{{"));
    readSettingsValues(*store);
    EXPECT_EQ(store->object(aside), c.stored);
    EXPECT_EQ(store->object(aside + ".2"), DefaultsValue::data("{{"));
  }
}

TEST_F(SettingsValuesTest, TheLogLineNamesNoStoredContent) {
  auto store = freshStore();
  // The id x is no valid UUID, so the entry cannot be decoded and a log line is produced.
  // Dictionary terms can be private, hence the line may carry the key but not the text.
  store->set(keys::dictionary, DefaultsValue::data(R"([{"id":"x","term":"秘密の顧客名"}])"));
  readSettingsValues(*store);
  EXPECT_NE(logText().find("dictionary"), std::string::npos);
  EXPECT_EQ(logText().find("秘密の顧客名"), std::string::npos);
}

TEST_F(SettingsValuesTest, WrittenJsonReadsBack) {
  auto store = freshStore();
  const std::vector<DictionaryEntry> dictionary{
      {Uuid::random(), "Kubernetes", {"クバネティス", "クーベネティス"}},
      {Uuid::random(), "引用符\"と\\記号", {}},
  };
  const APIModels models{{"openAI", "gpt-4o"}, {"custom", "llama3"}};
  // The second term holds a quote and a backslash, both of which JSON has to escape, so the round
  // trip also shows that escaping and unescaping agree.
  saveJSON(*store, dictionary, keys::dictionary);
  saveJSON(*store, models, keys::apiModels);
  // The stored type matters, not just the text: a dictionary kept as a string counts as unreadable
  // in the test above.
  ASSERT_TRUE(store->dataValue(keys::dictionary).has_value());
  const auto values = readSettingsValues(*store);
  EXPECT_EQ(values.dictionary, dictionary);
  EXPECT_EQ(values.apiModels, models);
}

TEST_F(SettingsValuesTest, ValuesWithoutJsonFormAreNotStored) {
  auto store = freshStore();
  // JSON text has to be UTF-8. The byte ff never occurs in it, and c3 opens a two-byte sequence
  // that is not finished here, so neither value can be encoded and both keys stay unset.
  saveJSON(*store, std::vector<DictionaryEntry>{{Uuid::random(), std::string("\xff"), {}}}, keys::dictionary);
  saveJSON(*store, APIModels{{"openAI", std::string("\xc3")}}, keys::apiModels);
  EXPECT_TRUE(store->values().empty());
}

struct ConfigurationCase {
  const char* name;
  APIProvider provider;
  APIModels models;
  std::string model;
};

TEST(LanguageModelConfiguration, TakesTheModelStoredForTheProvider) {
  // The model comes from the entry named after the chosen provider. With openRouter chosen and
  // just openAI stored the result is empty; another provider's model is not borrowed.
  const ConfigurationCase cases[] = {
      {"openRouter without its model", APIProvider::openRouter, {{"openAI", "gpt-4o"}}, ""},
      {"openRouter with its model", APIProvider::openRouter, {{"openRouter", "x/y"}, {"openAI", "gpt-4o"}}, "x/y"},
      {"custom", APIProvider::custom, {{"custom", "llama3"}}, "llama3"},
      {"no models", APIProvider::openAI, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsValues values;
    values.apiProvider = c.provider;
    values.apiModels = c.models;
    // Expected back unchanged for each provider in the table, not just for custom.
    values.customBaseURL = "https://llm.example/v1";
    EXPECT_EQ(languageModelConfiguration(values), (APIConfiguration{c.provider, c.model, "https://llm.example/v1"}));
  }
}

TEST(VocabularyTerms, OnePerEntryInStoredOrder) {
  // B stands before A so that a sorted result would fail.
  const std::vector<DictionaryEntry> dictionary{
      {Uuid::random(), "B", {"b1", "b2"}},
      {Uuid::random(), "A", {}},
  };
  EXPECT_EQ(vocabularyTerms(dictionary),
            (std::vector<VocabularyTerm>{{"B", {"b1", "b2"}}, {"A", {}}}));
  EXPECT_TRUE(vocabularyTerms({}).empty());
}

}  // namespace
}  // namespace koravo
