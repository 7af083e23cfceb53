/*
 * Holds the settings in memory, announces their changes and hands them to the defaults store. A
 * plain setting goes through publish and is then written in the background. The dictionary takes
 * its own path: changeDictionary alters the list in place and reports the rows, while
 * dictionaryPersistence_ receives each edit and calls back through the owner's functions to encode
 * or replace the list. dictionaryUnchanged_ links the two sides by counting the leading entries
 * that need no new encoding. The workspace values are published but not stored.
 */
#include "app/shell/tandel_settings.h"

#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/settings_keys.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace koravo {

namespace keys = settings_keys;

// dictionaryPersistence_ is built from values_.dictionary, so values_ has to be declared, and
// thereby initialised, before it.
TandelSettings::TandelSettings(DefaultsStore& defaults, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      values_(readSettingsValues(defaults)),
      dictionaryPersistence_(defaults, std::string(keys::dictionary), values_.dictionary, dictionaryOwner()) {
  // Each entry is encoded now, while the application starts, rather than by the first change, which
  // someone waits for.
  dictionaryEncoder_.encoded(values_.dictionary);
  // The whole list has just been encoded, so all of it counts as the unchanged front part: 3000
  // entries give 3000.
  dictionaryUnchanged_ = values_.dictionary.size();
}

TandelSettings& TandelSettings::shared() {
  static TandelSettings* settings = new TandelSettings(appDefaults());
  return *settings;
}

// The setting's own signal carries the new value while the field still holds the old one, so a
// slot that needs the new value must take it from the argument or wait for didChange. Values are
// not compared: setting the same value again still sends all three signals.
template <typename T, typename Signal>
void TandelSettings::publish(T& field, const T& value, Signal signal) {
  // Copied first when `value` is the field itself; else assigned over it, which reuses what the field
  // holds (a dictionary of thousands of entries is set on every change of one).
  if (&value == &field) {
    // The copy has its own address, so the inner call takes the assigning path and the recursion
    // ends after one step.
    const T newValue = value;
    publish(field, newValue, signal);
    return;
  }
  emit willChange();
  emit (this->*signal)(value);
  field = value;
  emit didChange();
}

// The namespace is spelled out because the member of the same name hides the free function.
APIConfiguration TandelSettings::languageModelConfiguration() const { return koravo::languageModelConfiguration(values_); }

std::vector<VocabularyTerm> TandelSettings::vocabularyTerms() const { return koravo::vocabularyTerms(values_.dictionary); }

// When encoding gives nothing, the store is left alone and keeps the value it had under this key.
void TandelSettings::saveJSON(const std::vector<DictionaryEntry>& dictionary, std::string_view key) {
  // Not by the dictionary's own encoder, which knows only the list the settings hold.
  if (const auto bytes = encodeDictionaryEntries(dictionary)) defaults_.setInBackground(key, DefaultsValue::data(*bytes));
}

void TandelSettings::saveJSON(const APIModels& models, std::string_view key) {
  if (auto bytes = encodeAPIModels(models)) defaults_.setInBackground(key, DefaultsValue::data(*bytes));
}

// change edits the list, fills in the rows and returns how many leading entries it left as they
// were. The smallest such count since the last encoding is kept: with 5 entries encoded, edits
// returning 3 and then 4 leave 3, so entries 3 and up are encoded again. Unlike a setting's own
// signal in publish, dictionaryRowsChanged goes out after the list has changed.
template <typename Change>
void TandelSettings::changeDictionary(Change&& change) {
  emit willChange();
  emit dictionaryWillChange();
  DictionaryRowChanges rows;
  dictionaryUnchanged_ = std::min<std::size_t>(dictionaryUnchanged_, change(values_.dictionary, rows));
  emit dictionaryRowsChanged(rows);
  emit didChange();
}

void TandelSettings::publishDictionary(std::vector<DictionaryEntry> entries) {
  changeDictionary([&](std::vector<DictionaryEntry>& dictionary, DictionaryRowChanges& rows) {
    dictionary = std::move(entries);
    // The size is read after the move, so the reset row covers the new list. Returning zero makes
    // the next encoding start at the first entry, since nothing of the old list can be relied on.
    rows.push_back({DictionaryRowChange::Kind::reset, 0, dictionary.size()});
    return std::size_t{0};
  });
}

// The list is edited before the persistence hears of it, for two reasons: the edit is moved away
// by that call, and encodeCurrent reads the list as it then stands.
void TandelSettings::editDictionary(DictionaryEdit edit, std::function<void(const std::vector<DictionaryEntry>*)> known) {
  // In place: a copy of thousands of entries for each change is most of what a change costs here.
  changeDictionary(
      [&](std::vector<DictionaryEntry>& dictionary, DictionaryRowChanges& rows) { return edit.applyTo(dictionary, &rows); });
  dictionaryPersistence_.changed(std::move(edit), std::move(known));
}

// Runs inside the constructor's initialiser list, so it builds the callbacks without reading
// members that may not exist yet.
DictionaryPersistence::Owner TandelSettings::dictionaryOwner() {
  DictionaryPersistence::Owner owner;
  owner.encodeCurrent = [this] {
    // The count is passed in before it is raised to the full size; raised first, it would declare
    // entries changed since the last encoding as already done.
    const std::string* bytes = dictionaryEncoder_.encoded(values_.dictionary, dictionaryUnchanged_);
    dictionaryUnchanged_ = values_.dictionary.size();
    return bytes;
  };
  // Goes around editDictionary, so a list that comes from the persistence is not reported back to
  // it as a new edit.
  owner.replaceCurrent = [this](std::vector<DictionaryEntry> list) { publishDictionary(std::move(list)); };
  // The store may answer after the model is gone (as it writes what is left when it goes itself).
  owner.post = [self = QPointer<TandelSettings>(this)](std::function<void()> job) {
    // Queued on the application object, so the job runs later from that object's event loop, and
    // self is tested there rather than at posting time.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self, job = std::move(job)] { if (self) job(); }, Qt::QueuedConnection);
  };
  owner.windowChangesTakenBack = [this](std::vector<std::string> terms) { addDictionaryTermsTakenBack(std::move(terms)); };
  return owner;
}

// Keeps each term once, in order of arrival: with "a" held, adding "a", "b", "b" appends a single
// "b". The size goes from 1 to 2 and one signal is sent; when nothing is new, none is.
void TandelSettings::addDictionaryTermsTakenBack(std::vector<std::string> terms) {
  const auto before = dictionaryTermsTakenBack_.size();
  for (auto& term : terms) {
    if (std::find(dictionaryTermsTakenBack_.begin(), dictionaryTermsTakenBack_.end(), term) == dictionaryTermsTakenBack_.end()) {
      dictionaryTermsTakenBack_.push_back(std::move(term));
    }
  }
  if (dictionaryTermsTakenBack_.size() != before) emit dictionarySaveStateChanged();
}

// Takes the terms the user was told about instead of clearing the list, so a term that arrived in
// the meantime stays to be told.
void TandelSettings::forgetDictionaryTermsTakenBack(const std::vector<std::string>& told) {
  const auto before = dictionaryTermsTakenBack_.size();
  std::erase_if(dictionaryTermsTakenBack_,
                [&](const std::string& term) { return std::find(told.begin(), told.end(), term) != told.end(); });
  if (dictionaryTermsTakenBack_.size() != before) emit dictionarySaveStateChanged();
}

void TandelSettings::setSpeechProvider(SpeechProvider value) {
  publish(values_.speechProvider, value, &TandelSettings::speechProviderWillChange);
  // Writes the field and not the argument, as the other stored setters do. Should a slot on
  // didChange set the value again, the field holds that later value, and writing the argument here
  // would put the older one back in the store.
  defaults_.setInBackground(keys::speechProvider, rawValue(values_.speechProvider));
}

void TandelSettings::setMode(TranscriptionMode value) {
  publish(values_.mode, value, &TandelSettings::modeWillChange);
  defaults_.setInBackground(keys::transcriptionMode, rawValue(values_.mode));
}

void TandelSettings::setLocaleIdentifier(const std::string& value) {
  publish(values_.localeIdentifier, value, &TandelSettings::localeIdentifierWillChange);
  defaults_.setInBackground(keys::localeIdentifier, values_.localeIdentifier);
}

void TandelSettings::setDictionaryMCPEnabled(bool value) {
  publish(values_.dictionaryMCPEnabled, value, &TandelSettings::dictionaryMCPEnabledWillChange);
  defaults_.setInBackground(keys::dictionaryMCPEnabled, values_.dictionaryMCPEnabled);
}

void TandelSettings::setLinkMCPEnabled(bool value) {
  publish(values_.linkMCPEnabled, value, &TandelSettings::linkMCPEnabledWillChange);
  defaults_.setInBackground(keys::linkMCPEnabled, values_.linkMCPEnabled);
}

void TandelSettings::setLinkVoiceAction(LinkVoiceAction value) {
  publish(values_.linkVoiceAction, value, &TandelSettings::linkVoiceActionWillChange);
  defaults_.setInBackground(keys::linkVoiceAction, rawValue(values_.linkVoiceAction));
}

void TandelSettings::setBrowserVoiceLinksEnabled(bool value) {
  publish(values_.browserVoiceLinksEnabled, value, &TandelSettings::browserVoiceLinksEnabledWillChange);
  defaults_.setInBackground(keys::browserVoiceLinksEnabled, values_.browserVoiceLinksEnabled);
}

// Replaces the list by two edits, a removal by id and an append, so the persistence sees changes
// it can follow. Replacing 2 entries by 3 removes two ids and then appends three entries;
// listeners are notified twice and see an empty list in between. An empty old list skips the
// removal.
void TandelSettings::setDictionary(const std::vector<DictionaryEntry>& value) {
  std::vector<Uuid> ids;
  ids.reserve(values_.dictionary.size());
  for (const auto& entry : values_.dictionary) ids.push_back(entry.id);
  // Copied first: `value` may be the list the removal empties.
  auto entries = value;
  if (!ids.empty()) editDictionary(DictionaryEdit::remove(std::move(ids)));
  editDictionary(DictionaryEdit::append(std::move(entries), DictionaryEdit::Source::window));
}

// Published without a write to the store, like the vocabulary below, so neither value outlasts the
// process through this class.
void TandelSettings::setUseWorkspaceVocabulary(bool value) {
  publish(workspace_.useWorkspaceVocabulary, value, &TandelSettings::useWorkspaceVocabularyWillChange);
}

void TandelSettings::setWorkspaceVocabulary(const std::vector<VocabularyTerm>& value) {
  publish(workspace_.workspaceVocabulary, value, &TandelSettings::workspaceVocabularyWillChange);
}

void TandelSettings::setPressSendKeyAfterInsert(bool value) {
  publish(values_.pressSendKeyAfterInsert, value, &TandelSettings::pressSendKeyAfterInsertWillChange);
  defaults_.setInBackground(keys::pressSendKeyAfterInsert, values_.pressSendKeyAfterInsert);
}

void TandelSettings::setSendOnVoiceCommand(bool value) {
  publish(values_.sendOnVoiceCommand, value, &TandelSettings::sendOnVoiceCommandWillChange);
  defaults_.setInBackground(keys::sendOnVoiceCommand, values_.sendOnVoiceCommand);
}

void TandelSettings::setEditSelectionByVoice(bool value) {
  publish(values_.editSelectionByVoice, value, &TandelSettings::editSelectionByVoiceWillChange);
  defaults_.setInBackground(keys::editSelectionByVoice, values_.editSelectionByVoice);
}

void TandelSettings::setSendKey(SendKey value) {
  publish(values_.sendKey, value, &TandelSettings::sendKeyWillChange);
  defaults_.setInBackground(keys::sendKey, rawValue(values_.sendKey));
}

void TandelSettings::setPlaySounds(bool value) {
  publish(values_.playSounds, value, &TandelSettings::playSoundsWillChange);
  defaults_.setInBackground(keys::playSounds, values_.playSounds);
}

void TandelSettings::setDuckAudioWhileRecording(bool value) {
  publish(values_.duckAudioWhileRecording, value, &TandelSettings::duckAudioWhileRecordingWillChange);
  defaults_.setInBackground(keys::duckAudioWhileRecording, values_.duckAudioWhileRecording);
}

void TandelSettings::setUseScreenContext(bool value) {
  publish(values_.useScreenContext, value, &TandelSettings::useScreenContextWillChange);
  defaults_.setInBackground(keys::useScreenContext, values_.useScreenContext);
}

void TandelSettings::setKeepHistoryAudio(bool value) {
  publish(values_.keepHistoryAudio, value, &TandelSettings::keepHistoryAudioWillChange);
  defaults_.setInBackground(keys::keepHistoryAudio, values_.keepHistoryAudio);
}

void TandelSettings::setShowRecordingHUD(bool value) {
  publish(values_.showRecordingHUD, value, &TandelSettings::showRecordingHUDWillChange);
  defaults_.setInBackground(keys::showRecordingHUD, values_.showRecordingHUD);
}

void TandelSettings::setLaunchAtLogin(bool value) {
  publish(values_.launchAtLogin, value, &TandelSettings::launchAtLoginWillChange);
  defaults_.setInBackground(keys::launchAtLogin, values_.launchAtLogin);
  // The stored value is the user's choice, while the login item also depends on the build: true in
  // a build that is not the production bundle is stored as true but applied as false.
  if (applyLoginItem_) applyLoginItem_(values_.launchAtLogin && isProductionBundle());
}

void TandelSettings::setDetailedLogging(bool value) {
  publish(values_.detailedLogging, value, &TandelSettings::detailedLoggingWillChange);
  defaults_.setInBackground(keys::detailedLogging, values_.detailedLogging);
}

void TandelSettings::setMailSignature(const std::string& value) {
  publish(values_.mailSignature, value, &TandelSettings::mailSignatureWillChange);
  defaults_.setInBackground(keys::mailSignature, values_.mailSignature);
}

void TandelSettings::setModelPreference(ModelPreference value) {
  publish(values_.modelPreference, value, &TandelSettings::modelPreferenceWillChange);
  defaults_.setInBackground(keys::modelPreference, rawValue(values_.modelPreference));
}

void TandelSettings::setApiProvider(APIProvider value) {
  publish(values_.apiProvider, value, &TandelSettings::apiProviderWillChange);
  defaults_.setInBackground(keys::apiProvider, rawValue(values_.apiProvider));
}

void TandelSettings::setApiModels(const APIModels& value) {
  publish(values_.apiModels, value, &TandelSettings::apiModelsWillChange);
  // Should the models fail to encode, memory holds the new ones while the store keeps the earlier
  // ones.
  saveJSON(values_.apiModels, keys::apiModels);
}

void TandelSettings::setCustomBaseURL(const std::string& value) {
  publish(values_.customBaseURL, value, &TandelSettings::customBaseURLWillChange);
  defaults_.setInBackground(keys::customBaseURL, values_.customBaseURL);
}

}  // namespace koravo
