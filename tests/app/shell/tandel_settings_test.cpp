/*
 * Checks TandelSettings against DefaultsStore objects kept in a temporary folder. The main test
 * drives a table of assignments through the same steps: the change signal fires while the old
 * state still stands, then exactly one key is written, then a second TandelSettings built on the
 * same store reads the value back. The other tests cover repeated values, properties kept out of
 * the store, values derived from several settings, the login item and a dictionary that cannot be
 * decoded. Stores are kept apart by domain name, so one case's writes do not count in another's.
 */
#include "app/shell/tandel_settings.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/settings_keys.h"
#include "tests/support/temp_dir.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace koravo {
namespace {

namespace keys = settings_keys;

// The JSON literals below spell out this same id, so changing it here means changing them too.
const Uuid kEntryId = *Uuid::fromString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

// The shared debug log is process-wide state: SetUp points it into the temporary folder and
// TearDown puts the old folder back while the fixture's members still exist.
class TandelSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLogFolder = DebugLog::shared().folder();
    DebugLog::shared().setFolder(dir.path() / "logs");
    store = DefaultsStore::forDomain("com.brenwick.koravovoice.preview", dir.path() / "config");
  }
  void TearDown() override { DebugLog::shared().setFolder(previousLogFolder); }

  // A fresh store for one case of a table.
  std::shared_ptr<DefaultsStore> freshStore() {
    // The counter is raised before use, so the first two stores are "case1" and "case2" in the
    // same config folder. GoogleTest builds a new fixture for each test, which starts the count
    // again.
    return DefaultsStore::forDomain("case" + std::to_string(++stores), dir.path() / "config");
  }

  // Declared first and so destroyed last, after the store that was opened inside it.
  test::TempDir dir;
  std::filesystem::path previousLogFolder;
  std::shared_ptr<DefaultsStore> store;
  int stores = 0;
};

struct WriteCase {
  const char* property;  // the signal is "<property>WillChange"
  std::function<void(TandelSettings&)> assign;
  std::string_view key;
  DefaultsValue stored;
};

// Each row has to assign something other than the starting value, because the test also expects
// values() to differ afterwards. playSounds starts as true, for example, so its row assigns false.
std::vector<WriteCase> writeCases() {
  // The row's lambda captures this by value, since the local is gone by the time the test calls
  // it.
  const std::vector<DictionaryEntry> dictionary{{kEntryId, "Kubernetes", {"クバネティス"}}};
  return {
      {"speechProvider", [](auto& s) { s.setSpeechProvider(SpeechProvider::avalon); }, keys::speechProvider, "avalon"},
      {"mode", [](auto& s) { s.setMode(TranscriptionMode::fast); }, keys::transcriptionMode, "Fast"},
      {"localeIdentifier", [](auto& s) { s.setLocaleIdentifier("en-US"); }, keys::localeIdentifier, "en-US"},
      {"dictionaryMCPEnabled", [](auto& s) { s.setDictionaryMCPEnabled(true); }, keys::dictionaryMCPEnabled, true},
      {"linkMCPEnabled", [](auto& s) { s.setLinkMCPEnabled(true); }, keys::linkMCPEnabled, true},
      {"linkVoiceAction", [](auto& s) { s.setLinkVoiceAction(LinkVoiceAction::insert); }, keys::linkVoiceAction,
       "insert"},
      {"browserVoiceLinksEnabled", [](auto& s) { s.setBrowserVoiceLinksEnabled(false); },
       keys::browserVoiceLinksEnabled, false},
      {"dictionary", [dictionary](auto& s) { s.setDictionary(dictionary); }, keys::dictionary,
       DefaultsValue::data(
           R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":"Kubernetes","aliases":["クバネティス"]}])")},
      {"pressSendKeyAfterInsert", [](auto& s) { s.setPressSendKeyAfterInsert(true); }, keys::pressSendKeyAfterInsert,
       true},
      {"sendOnVoiceCommand", [](auto& s) { s.setSendOnVoiceCommand(false); }, keys::sendOnVoiceCommand, false},
      {"editSelectionByVoice", [](auto& s) { s.setEditSelectionByVoice(false); }, keys::editSelectionByVoice, false},
      {"sendKey", [](auto& s) { s.setSendKey(SendKey::return_); }, keys::sendKey, "return"},
      {"playSounds", [](auto& s) { s.setPlaySounds(false); }, keys::playSounds, false},
      {"duckAudioWhileRecording", [](auto& s) { s.setDuckAudioWhileRecording(false); }, keys::duckAudioWhileRecording,
       false},
      {"useScreenContext", [](auto& s) { s.setUseScreenContext(false); }, keys::useScreenContext, false},
      {"keepHistoryAudio", [](auto& s) { s.setKeepHistoryAudio(false); }, keys::keepHistoryAudio, false},
      {"showRecordingHUD", [](auto& s) { s.setShowRecordingHUD(false); }, keys::showRecordingHUD, false},
      {"launchAtLogin", [](auto& s) { s.setLaunchAtLogin(true); }, keys::launchAtLogin, true},
      {"detailedLogging", [](auto& s) { s.setDetailedLogging(true); }, keys::detailedLogging, true},
      {"mailSignature", [](auto& s) { s.setMailSignature("--\n山田"); }, keys::mailSignature, "--\n山田"},
      {"modelPreference", [](auto& s) { s.setModelPreference(ModelPreference::ownAPI); }, keys::modelPreference,
       "ownAPI"},
      {"apiProvider", [](auto& s) { s.setApiProvider(APIProvider::custom); }, keys::apiProvider, "custom"},
      {"apiModels", [](auto& s) { s.setApiModels({{"openRouter", "google/gemma-3-4b-it"}}); }, keys::apiModels,
       DefaultsValue::data(R"({"openRouter":"google/gemma-3-4b-it"})")},
      {"customBaseURL", [](auto& s) { s.setCustomBaseURL("http://localhost:8080/v1"); }, keys::customBaseURL,
       "http://localhost:8080/v1"},
  };
}

// Spies on "<property>WillChange", whatever its argument type.
std::unique_ptr<QSignalSpy> spyOn(TandelSettings& settings, const std::string& property) {
  const auto* meta = settings.metaObject();
  // methodCount() includes inherited methods; starting at methodOffset() leaves out those of the
  // base classes.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const auto method = meta->method(i);
    if (method.methodType() == QMetaMethod::Signal && method.name().toStdString() == property + "WillChange") {
      // QSignalSpy's string constructor wants what the SIGNAL() macro yields, which is the
      // signature with "2" in front: x(bool) becomes "2x(bool)". The temporary string lives until
      // the spy has been built.
      return std::make_unique<QSignalSpy>(&settings, ("2" + method.methodSignature()).constData());
    }
  }
  // The caller's ASSERT_NE turns this into a failure, so a row whose property has no matching
  // signal cannot pass unnoticed.
  return nullptr;
}

TEST_F(TandelSettingsTest, EveryAssignmentPublishesFirstThenWritesItsKey) {
  for (const auto& c : writeCases()) {
    SCOPED_TRACE(c.property);
    auto caseStore = freshStore();
    TandelSettings settings(*caseStore);
    const auto before = settings.values();
    auto spy = spyOn(settings, c.property);
    ASSERT_NE(spy, nullptr);
    // Stays false if willChange is never emitted, so this one flag covers both that the signal
    // came and that it came in time.
    bool sawOldState = false;
    // Without a receiver object the lambda runs directly inside the emit, which lets it look at
    // model and store in the middle of the assignment.
    QObject::connect(&settings, &TandelSettings::willChange, [&] {
      // Observers hear of the change while model and store still hold the old value.
      sawOldState = settings.values() == before && !caseStore->contains(c.key);
    });
    c.assign(settings);
    EXPECT_TRUE(sawOldState);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(caseStore->object(c.key), c.stored);
    EXPECT_NE(settings.values(), before);
    // The key is all that was written.
    EXPECT_EQ(caseStore->values().size(), 1u);
    // And the next launch reads back what was assigned.
    EXPECT_EQ(TandelSettings(*caseStore).values(), settings.values());
  }
}

// The setter takes no shortcut for an equal value: playSounds is already true on an empty store,
// yet assigning true emits once and stores an explicit true.
TEST_F(TandelSettingsTest, AssigningTheSameValueStillPublishesAndWrites) {
  TandelSettings settings(*store);
  QSignalSpy spy(&settings, &TandelSettings::playSoundsWillChange);
  settings.setPlaySounds(true);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toBool(), true);
  EXPECT_EQ(store->object(keys::playSounds), DefaultsValue(true));
}

TEST_F(TandelSettingsTest, UnstoredPropertiesStartEmptyAndAreNeverWritten) {
  // A text where a bool belongs is not read as false: playSounds still gives true, the same as
  // with an empty store.
  store->set(keys::playSounds, "NO");
  TandelSettings settings(*store);
  EXPECT_TRUE(settings.playSounds());
  EXPECT_FALSE(settings.useWorkspaceVocabulary());
  EXPECT_TRUE(settings.workspaceVocabulary().empty());
  EXPECT_FALSE(settings.dictionaryEditingID().has_value());

  QSignalSpy any(&settings, &TandelSettings::willChange);
  QSignalSpy vocabulary(&settings, &TandelSettings::workspaceVocabularyWillChange);
  settings.setUseWorkspaceVocabulary(true);
  settings.setWorkspaceVocabulary({{"Slack", {"スラック"}}});
  // One general signal for each of the two setters, while the vocabulary's own signal came only
  // once.
  EXPECT_EQ(any.count(), 2);
  EXPECT_EQ(vocabulary.count(), 1);
  settings.setDictionaryEditingID(kEntryId);  // not observable
  EXPECT_EQ(any.count(), 2);
  EXPECT_EQ(settings.dictionaryEditingID(), kEntryId);
  EXPECT_EQ(store->values().size(), 1u);  // only the "playSounds" that was there
}

TEST_F(TandelSettingsTest, DerivedValues) {
  TandelSettings settings(*store);
  settings.setApiProvider(APIProvider::openRouter);
  // Models are looked up by provider. With openRouter chosen and only an "openAI" entry present,
  // the model comes out empty, while the custom URL is passed along although the provider is not
  // custom. Switching to openAI then finds "gpt-4o" without another change to the map.
  settings.setApiModels({{"openAI", "gpt-4o"}});
  settings.setCustomBaseURL("https://llm.example/v1");
  EXPECT_EQ(settings.languageModelConfiguration(),
            (APIConfiguration{APIProvider::openRouter, "", "https://llm.example/v1"}));
  settings.setApiProvider(APIProvider::openAI);
  EXPECT_EQ(settings.languageModelConfiguration().model, "gpt-4o");

  EXPECT_TRUE(settings.vocabularyTerms().empty());
  // The derived terms keep the dictionary's order and drop the ids, and an entry without aliases
  // still counts.
  settings.setDictionary({{kEntryId, "Kubernetes", {"クバネティス"}}, {Uuid::random(), "Claude", {}}});
  EXPECT_EQ(settings.vocabularyTerms(),
            (std::vector<VocabularyTerm>{{"Kubernetes", {"クバネティス"}}, {"Claude", {}}}));
}

TEST_F(TandelSettingsTest, LoginItemIsRegisteredOnlyByTheProductionBundle) {
  struct Case {
    const char* name;
    std::optional<std::string> bundle;
    bool value;
    // The value the applier must receive, not whether it is called: it is called once in every
    // row. For "preview on" the setting is stored and read back as true, but the applier is given
    // false.
    bool registers;
  };
  const Case cases[] = {
      {"release on", "com.brenwick.koravovoice", true, true},
      {"release off", "com.brenwick.koravovoice", false, false},
      {"preview on", "com.brenwick.koravovoice.preview", true, false},
      {"development on", "com.brenwick.koravovoice.dev", true, false},
      {"no identifier on", std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the settings, so the override is in force while they are built and until
    // they are destroyed.
    BundleIdentifierOverride bundle(c.bundle);
    auto caseStore = freshStore();
    TandelSettings settings(*caseStore);
    std::vector<bool> applied;
    settings.setLoginItemApplier([&](bool on) {
      // The setting is written before the login item is told.
      EXPECT_EQ(caseStore->object(keys::launchAtLogin), DefaultsValue(c.value));
      applied.push_back(on);
    });
    settings.setLaunchAtLogin(c.value);
    EXPECT_EQ(applied, std::vector<bool>{c.registers});
    EXPECT_EQ(settings.launchAtLogin(), c.value);
  }
}

TEST_F(TandelSettingsTest, AnUnreadableDictionaryIsKeptWhenTheFirstWriteReplacesIt) {
  // The id is valid but the term is a number, so the entry does not decode and the dictionary
  // reads as empty.
  const auto unreadable = DefaultsValue::data(R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":7}])");
  store->set(keys::dictionary, unreadable);
  TandelSettings settings(*store);
  EXPECT_TRUE(settings.dictionary().empty());
  settings.setDictionary({{kEntryId, "新しい用語", {}}});
  // The old bytes are moved unchanged to a second key when the new dictionary takes their place,
  // so the user's data is not lost.
  EXPECT_EQ(store->object("dictionary.unreadable"), unreadable);
  EXPECT_EQ(TandelSettings(*store).dictionary().size(), 1u);
}

TEST_F(TandelSettingsTest, SharedInstanceIsOneObject) {
  // Compares addresses, so two separate objects with equal settings would fail.
  EXPECT_EQ(&TandelSettings::shared(), &TandelSettings::shared());
}

}  // namespace
}  // namespace koravo
