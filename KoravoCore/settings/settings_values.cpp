/*
 * Turns the defaults store into a SettingsValues and turns the dictionary and the model map back
 * into stored JSON. readSettingsValues goes through small readers, one for each kind of value,
 * that fall back to a default instead of failing. A JSON value that cannot be decoded is copied
 * under another key before it reads as empty, because a later save under the original key would
 * overwrite it. For that reason reading needs a writable store. The last functions derive the
 * model configuration and the vocabulary from values already read.
 */
#include "KoravoCore/settings/settings_values.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/support/bounded_json.h"

#include <nlohmann/json.hpp>

namespace koravo {
namespace {

namespace keys = settings_keys;

// Looks at the stored object itself, so that a missing value and one of another type both end at
// true; only a stored boolean false turns the setting off.
bool readTrueByDefault(const DefaultsStore& store, std::string_view key) {
  const auto value = store.object(key);
  if (value && value->asBool()) return *value->asBool();
  return true;
}

std::string readString(const DefaultsStore& store, std::string_view key, std::string_view fallback) {
  return store.stringValue(key).value_or(std::string(fallback));
}

// Missing text and text that parse does not know both give the fallback, so an unknown stored
// name, such as "Return" for the send key, reads as the default and stays in the store unchanged.
template <typename Enum, typename Parse>
Enum readEnum(const DefaultsStore& store, std::string_view key, Enum fallback, Parse parse) {
  const auto text = store.stringValue(key);
  if (!text) return fallback;
  return parse(*text).value_or(fallback);
}

std::string_view bytesOf(const DefaultsValue::Data& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Decodes one JSON value; a stored value that is there but cannot be decoded is logged and kept aside,
// since the first write of the setting replaces it.
template <typename T, typename Decode>
T readJSON(DefaultsStore& store, std::string_view key, Decode decode) {
  const auto stored = store.object(key);
  // A missing value is the normal first-start case and returns before anything is logged or
  // copied.
  if (!stored) return T{};
  if (const auto* data = stored->asData()) {
    if (auto decoded = decode(bytesOf(*data))) return std::move(*decoded);
  }
  // Reached both by data that decode rejects and by a value that is not data at all; either way
  // the original is kept before the caller sees an empty result.
  const auto aside = keepUnreadableValueAside(store, key, *stored);
  // The log line gets the size or a note on the type, not the content, which may be the user's own
  // words.
  const std::string size = stored->asData() ? std::to_string(stored->asData()->size()) + " バイト" : "データ以外の値";
  if (aside) {
    debugLog("[Settings] 「" + std::string(key) + "」を読めなかったので空として扱う（" + size + "）。元の値を「" + *aside +
             "」に残した");
  } else {
    debugLog("[Settings] 「" + std::string(key) + "」を読めなかったので空として扱う（" + size +
             "）。元の値を残せなかった");
  }
  return T{};
}

}  // namespace

std::optional<std::string> keepUnreadableValueAside(DefaultsStore& store, std::string_view key,
                                                    const DefaultsValue& value) {
  // Tries at most 999 names. If "dictionary.unreadable" holds a different value and
  // "dictionary.unreadable.2" is free, the copy goes to the second; if the first already holds an
  // equal value, its key is returned and nothing is written. Without that comparison each start
  // would add another copy of the same unreadable value.
  for (int n = 1; n < 1000; ++n) {
    std::string asideKey = std::string(key) + ".unreadable";
    if (n > 1) asideKey += "." + std::to_string(n);
    const auto existing = store.object(asideKey);
    // Any document that replaces the value holds the copy too: every write takes the whole domain.
    if (!existing) return store.setInBackground(asideKey, value) ? std::optional(asideKey) : std::nullopt;
    if (*existing == value) return asideKey;
  }
  return std::nullopt;
}

std::optional<std::string> encodeAPIModels(const APIModels& models) {
  try {
    return nlohmann::json(models).dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // text that is not UTF-8 has no JSON form
  }
}

std::optional<APIModels> decodeAPIModels(std::string_view bytes) {
  const auto json = parseBoundedJson(bytes);
  if (!json.is_object()) return std::nullopt;
  APIModels models;
  for (const auto& [key, value] : json.items()) {
    // One value that is not a string rejects the whole map, so readJSON keeps the original aside
    // instead of silently losing that entry.
    if (!value.is_string()) return std::nullopt;
    models.emplace(key, value.get<std::string>());
  }
  return models;
}

void saveJSON(DefaultsStore& store, const std::vector<DictionaryEntry>& dictionary, std::string_view key) {
  // Without a JSON form set is not called, so the value stored earlier stays as it was.
  if (auto bytes = encodeDictionaryEntries(dictionary)) store.set(key, DefaultsValue::data(*bytes));
}

void saveJSON(DefaultsStore& store, const APIModels& models, std::string_view key) {
  if (auto bytes = encodeAPIModels(models)) store.set(key, DefaultsValue::data(*bytes));
}

// The fallbacks here repeat the member defaults of SettingsValues, so an empty store should read
// equal to a default-constructed value; change both together.
SettingsValues readSettingsValues(DefaultsStore& store) {
  SettingsValues v;
  v.speechProvider = readEnum(store, keys::speechProvider, SpeechProvider::apple, speechProviderFromRawValue);
  v.mode = readEnum(store, keys::transcriptionMode, TranscriptionMode::formatted, transcriptionModeFromRawValue);
  v.localeIdentifier = readString(store, keys::localeIdentifier, "ja-JP");
  v.dictionaryMCPEnabled = store.boolValue(keys::dictionaryMCPEnabled);
  v.linkMCPEnabled = store.boolValue(keys::linkMCPEnabled);
  v.linkVoiceAction = readEnum(store, keys::linkVoiceAction, LinkVoiceAction::open, linkVoiceActionFromRawValue);
  v.browserVoiceLinksEnabled = readTrueByDefault(store, keys::browserVoiceLinksEnabled);
  v.dictionary = readJSON<std::vector<DictionaryEntry>>(store, keys::dictionary, decodeDictionaryEntries);
  v.pressSendKeyAfterInsert = store.boolValue(keys::pressSendKeyAfterInsert);
  v.sendOnVoiceCommand = readTrueByDefault(store, keys::sendOnVoiceCommand);
  v.editSelectionByVoice = readTrueByDefault(store, keys::editSelectionByVoice);
  v.sendKey = readEnum(store, keys::sendKey, SendKey::commandReturn, sendKeyFromRawValue);
  v.playSounds = readTrueByDefault(store, keys::playSounds);
  v.duckAudioWhileRecording = readTrueByDefault(store, keys::duckAudioWhileRecording);
  v.useScreenContext = readTrueByDefault(store, keys::useScreenContext);
  v.keepHistoryAudio = readTrueByDefault(store, keys::keepHistoryAudio);
  v.showRecordingHUD = readTrueByDefault(store, keys::showRecordingHUD);
  v.launchAtLogin = store.boolValue(keys::launchAtLogin);
  v.detailedLogging = store.boolValue(keys::detailedLogging);
  v.mailSignature = readString(store, keys::mailSignature, "");
  v.modelPreference = readEnum(store, keys::modelPreference, ModelPreference::onDevice, modelPreferenceFromRawValue);
  v.apiProvider = readEnum(store, keys::apiProvider, APIProvider::openAI, apiProviderFromRawValue);
  v.apiModels = readJSON<APIModels>(store, keys::apiModels, decodeAPIModels);
  v.customBaseURL = readString(store, keys::customBaseURL, "");
  return v;
}

APIConfiguration languageModelConfiguration(const SettingsValues& values) {
  // The map is keyed by the provider's stored name. find leaves the map untouched and makes a
  // provider without a model give "" rather than an error.
  const auto it = values.apiModels.find(std::string(rawValue(values.apiProvider)));
  return APIConfiguration{values.apiProvider, it == values.apiModels.end() ? std::string() : it->second,
                          values.customBaseURL};
}

std::vector<VocabularyTerm> vocabularyTerms(const std::vector<DictionaryEntry>& dictionary) {
  std::vector<VocabularyTerm> terms;
  terms.reserve(dictionary.size());
  for (const auto& entry : dictionary) terms.push_back(VocabularyTerm{entry.term, entry.aliases});
  return terms;
}

}  // namespace koravo
