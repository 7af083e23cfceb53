// Every stored setting of the application with its reading rules (type, stored form, default), its
// stored forms for writing, and the values derived from them. The observable model in the app wraps it.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/formatting/vocabulary_term.h"
#include "KoravoCore/links/link_voice_action.h"
#include "KoravoCore/llm/api_configuration.h"
#include "KoravoCore/llm/api_provider.h"
#include "KoravoCore/llm/model_preference.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/send_key.h"
#include "KoravoCore/speech/speech_provider.h"
#include "KoravoCore/speech/transcription_mode.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

using APIModels = std::map<std::string, std::string>;

struct SettingsValues {
  SpeechProvider speechProvider = SpeechProvider::apple;
  TranscriptionMode mode = TranscriptionMode::formatted;
  std::string localeIdentifier = "ja-JP";
  bool dictionaryMCPEnabled = false;
  bool linkMCPEnabled = false;
  LinkVoiceAction linkVoiceAction = LinkVoiceAction::open;
  bool browserVoiceLinksEnabled = true;
  std::vector<DictionaryEntry> dictionary;
  bool pressSendKeyAfterInsert = false;
  bool sendOnVoiceCommand = true;
  bool editSelectionByVoice = true;
  SendKey sendKey = SendKey::commandReturn;
  bool playSounds = true;
  bool duckAudioWhileRecording = true;
  bool useScreenContext = true;
  bool keepHistoryAudio = true;
  bool showRecordingHUD = true;
  bool launchAtLogin = false;
  bool detailedLogging = false;
  std::string mailSignature;
  ModelPreference modelPreference = ModelPreference::onDevice;
  APIProvider apiProvider = APIProvider::openAI;
  APIModels apiModels;
  std::string customBaseURL;

  friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

// Reads every setting from `store`:
// - booleans defaulting to false with the store's boolean reading;
// - booleans defaulting to true only from a stored boolean (anything else, a string "NO" included, is
//   true);
// - strings with the store's string reading, enumerations matched exactly against their stored forms;
// - the dictionary and the model map decoded from stored JSON data; missing or undecodable data reads
//   as empty. Undecodable stored values are logged and kept aside first, so no write destroys them.
SettingsValues readSettingsValues(DefaultsStore& store);

// Copies a stored value that could not be read to "<key>.unreadable" (or ".unreadable.2", ...), never
// replacing an earlier copy; a value already kept under one of those keys is not copied again.
// Returns the key holding the copy, or none when it could not be stored.
std::optional<std::string> keepUnreadableValueAside(DefaultsStore& store, std::string_view key,
                                                    const DefaultsValue& value);

// The model map's stored form: one JSON object of provider keys to model names.
std::optional<std::string> encodeAPIModels(const APIModels& models);
std::optional<APIModels> decodeAPIModels(std::string_view bytes);

// Stores the value's JSON form as data under `key`; when it has no JSON form nothing is stored.
void saveJSON(DefaultsStore& store, const std::vector<DictionaryEntry>& dictionary, std::string_view key);
void saveJSON(DefaultsStore& store, const APIModels& models, std::string_view key);

// Provider, the model stored for it ("" when none) and the custom base address.
APIConfiguration languageModelConfiguration(const SettingsValues& values);
// One term per dictionary entry, in stored order.
std::vector<VocabularyTerm> vocabularyTerms(const std::vector<DictionaryEntry>& dictionary);

}  // namespace koravo
