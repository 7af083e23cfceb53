// The one observable settings model of the application: every preference that outlives the process is
// a property backed by one key of the defaults store and written back on every assignment, on the
// store's writer thread so the main thread never waits for the disk. Observers are told through the
// `...WillChange` signals (and `willChange`) before each change. Main thread only.
#pragma once

#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/dictionary_persistence.h"
#include "KoravoCore/settings/settings_values.h"
#include "KoravoCore/support/uuid.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class TandelSettings : public QObject {
  Q_OBJECT

 public:
  // Reads every stored property from `defaults` once; later changes in the store by others are not seen.
  // The store must outlive the model.
  explicit TandelSettings(DefaultsStore& defaults, QObject* parent = nullptr);

  // The shared instance over appDefaults(), made on first use; lives until the process ends.
  static TandelSettings& shared();

  DefaultsStore& defaults() const { return defaults_; }
  // Every stored property at once.
  const SettingsValues& values() const { return values_; }
  SpeechProvider speechProvider() const { return values_.speechProvider; }
  void setSpeechProvider(SpeechProvider value);
  TranscriptionMode mode() const { return values_.mode; }
  void setMode(TranscriptionMode value);
  const std::string& localeIdentifier() const { return values_.localeIdentifier; }
  void setLocaleIdentifier(const std::string& value);
  bool dictionaryMCPEnabled() const { return values_.dictionaryMCPEnabled; }
  void setDictionaryMCPEnabled(bool value);
  bool linkMCPEnabled() const { return values_.linkMCPEnabled; }
  void setLinkMCPEnabled(bool value);
  LinkVoiceAction linkVoiceAction() const { return values_.linkVoiceAction; }
  void setLinkVoiceAction(LinkVoiceAction value);
  bool browserVoiceLinksEnabled() const { return values_.browserVoiceLinksEnabled; }
  void setBrowserVoiceLinksEnabled(bool value);
  const std::vector<DictionaryEntry>& dictionary() const { return values_.dictionary; }
  // Replaces the whole list, as a window's change: every entry removed, then the new ones added.
  void setDictionary(const std::vector<DictionaryEntry>& value);
  // Makes `edit`, already checked by its maker, and stores the list. `known` runs on the main thread once the
  // change's write is known: with the list then on disk, or with none when the change is not on disk and has
  // left the list (its write failed, or it no longer held once a change before it was taken back).
  void editDictionary(DictionaryEdit edit, std::function<void(const std::vector<DictionaryEntry>* onDisk)> known = {});
  // What the file holds of the dictionary and what is not on disk yet.
  DictionaryPersistence& dictionaryPersistence() { return dictionaryPersistence_; }
  const DictionaryPersistence& dictionaryPersistence() const { return dictionaryPersistence_; }
  // Terms of changes made in a window that left the dictionary with a change that could not be saved,
  // kept until a window has told them: the window may be closed when it happens.
  const std::vector<std::string>& dictionaryTermsTakenBack() const { return dictionaryTermsTakenBack_; }
  // A window has told these.
  void forgetDictionaryTermsTakenBack(const std::vector<std::string>& told);
  bool useWorkspaceVocabulary() const { return workspace_.useWorkspaceVocabulary; }
  void setUseWorkspaceVocabulary(bool value);
  const std::vector<VocabularyTerm>& workspaceVocabulary() const { return workspace_.workspaceVocabulary; }
  void setWorkspaceVocabulary(const std::vector<VocabularyTerm>& value);
  bool pressSendKeyAfterInsert() const { return values_.pressSendKeyAfterInsert; }
  void setPressSendKeyAfterInsert(bool value);
  bool sendOnVoiceCommand() const { return values_.sendOnVoiceCommand; }
  void setSendOnVoiceCommand(bool value);
  bool editSelectionByVoice() const { return values_.editSelectionByVoice; }
  void setEditSelectionByVoice(bool value);
  SendKey sendKey() const { return values_.sendKey; }
  void setSendKey(SendKey value);
  bool playSounds() const { return values_.playSounds; }
  void setPlaySounds(bool value);
  bool duckAudioWhileRecording() const { return values_.duckAudioWhileRecording; }
  void setDuckAudioWhileRecording(bool value);
  bool useScreenContext() const { return values_.useScreenContext; }
  void setUseScreenContext(bool value);
  bool keepHistoryAudio() const { return values_.keepHistoryAudio; }
  void setKeepHistoryAudio(bool value);
  bool showRecordingHUD() const { return values_.showRecordingHUD; }
  void setShowRecordingHUD(bool value);
  bool launchAtLogin() const { return values_.launchAtLogin; }
  void setLaunchAtLogin(bool value);
  bool detailedLogging() const { return values_.detailedLogging; }
  void setDetailedLogging(bool value);
  const std::string& mailSignature() const { return values_.mailSignature; }
  void setMailSignature(const std::string& value);
  ModelPreference modelPreference() const { return values_.modelPreference; }
  void setModelPreference(ModelPreference value);
  APIProvider apiProvider() const { return values_.apiProvider; }
  void setApiProvider(APIProvider value);
  const APIModels& apiModels() const { return values_.apiModels; }
  void setApiModels(const APIModels& value);
  const std::string& customBaseURL() const { return values_.customBaseURL; }
  void setCustomBaseURL(const std::string& value);

  // The dictionary entry open for editing; neither stored nor observed.
  const std::optional<Uuid>& dictionaryEditingID() const { return dictionaryEditingID_; }
  void setDictionaryEditingID(std::optional<Uuid> id) { dictionaryEditingID_ = std::move(id); }

  // Provider, the model chosen for it ("" when none) and the custom base address.
  APIConfiguration languageModelConfiguration() const;
  // One term per dictionary entry, in stored order.
  std::vector<VocabularyTerm> vocabularyTerms() const;

  // Stores the value's JSON form as data under `key`; a value without JSON form is not stored.
  void saveJSON(const std::vector<DictionaryEntry>& dictionary, std::string_view key);
  void saveJSON(const APIModels& models, std::string_view key);

  // What leaves the machine under these settings: the speech upload and the language-model route
  // (over the application's secret store and the on-device model), in the display language.
  std::string outboundSummary() const;

  // Told after every write of "launchAtLogin" whether the login item should be registered: only when
  // the setting is on and this is the production bundle.
  void setLoginItemApplier(std::function<void(bool)> apply) { applyLoginItem_ = std::move(apply); }

 signals:
  // Before any property changes.
  void willChange();
  // After any property changed; views redraw from the new values.
  void didChange();
  void speechProviderWillChange(koravo::SpeechProvider newValue);
  void modeWillChange(koravo::TranscriptionMode newValue);
  void localeIdentifierWillChange(const std::string& newValue);
  void dictionaryMCPEnabledWillChange(bool newValue);
  void linkMCPEnabledWillChange(bool newValue);
  void linkVoiceActionWillChange(koravo::LinkVoiceAction newValue);
  void browserVoiceLinksEnabledWillChange(bool newValue);
  // Without the new list: an edit is made on the list in place, which can be thousands of entries long.
  void dictionaryWillChange();
  // The dictionary's terms taken back changed.
  void dictionarySaveStateChanged();
  // After the dictionary changed: which rows, for views that follow the list row by row.
  void dictionaryRowsChanged(const koravo::DictionaryRowChanges& rows);
  void useWorkspaceVocabularyWillChange(bool newValue);
  void workspaceVocabularyWillChange(const std::vector<koravo::VocabularyTerm>& newValue);
  void pressSendKeyAfterInsertWillChange(bool newValue);
  void sendOnVoiceCommandWillChange(bool newValue);
  void editSelectionByVoiceWillChange(bool newValue);
  void sendKeyWillChange(koravo::SendKey newValue);
  void playSoundsWillChange(bool newValue);
  void duckAudioWhileRecordingWillChange(bool newValue);
  void useScreenContextWillChange(bool newValue);
  void keepHistoryAudioWillChange(bool newValue);
  void showRecordingHUDWillChange(bool newValue);
  void launchAtLoginWillChange(bool newValue);
  void detailedLoggingWillChange(bool newValue);
  void mailSignatureWillChange(const std::string& newValue);
  void modelPreferenceWillChange(koravo::ModelPreference newValue);
  void apiProviderWillChange(koravo::APIProvider newValue);
  void apiModelsWillChange(const koravo::APIModels& newValue);
  void customBaseURLWillChange(const std::string& newValue);

 private:
  template <typename T, typename Signal>
  void publish(T& field, const T& value, Signal signal);
  void publishDictionary(std::vector<DictionaryEntry> entries);
  // `change` returns how many leading entries it left as they were, and tells its rows.
  template <typename Change>
  void changeDictionary(Change&& change);
  DictionaryPersistence::Owner dictionaryOwner();
  void addDictionaryTermsTakenBack(std::vector<std::string> terms);

  struct Workspace {
    bool useWorkspaceVocabulary = false;
    std::vector<VocabularyTerm> workspaceVocabulary;
  };

  DefaultsStore& defaults_;
  SettingsValues values_;
  DictionaryEncoder dictionaryEncoder_;
  // How many leading entries of the dictionary are as the encoder last took them.
  std::size_t dictionaryUnchanged_ = 0;
  DictionaryPersistence dictionaryPersistence_;
  std::vector<std::string> dictionaryTermsTakenBack_;
  Workspace workspace_;
  std::optional<Uuid> dictionaryEditingID_;
  std::function<void(bool)> applyLoginItem_;
};

}  // namespace koravo
