// Whether the application can work: microphone, accessibility, the on-device speech model for the
// dictation language, and where text for the language model goes. Published as one snapshot that is
// refreshed (never pushed) by its readers. Main thread only.
#pragma once

#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/speech/speech_provider.h"
#include "KoravoCore/support/uuid.h"
#include "platform/ports/platform.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class TandelSettings;

enum class AccessState { granted, notDetermined, denied };

struct LanguageState {
  enum class Kind { api, appleIntelligence, unavailable };
  Kind kind = Kind::unavailable;
  std::string destination;  // the server that receives the text, for `api`
  static LanguageState api(std::string destination) { return {Kind::api, std::move(destination)}; }
  bool operator==(const LanguageState&) const = default;
};

struct PermissionSnapshot {
  AccessState microphone = AccessState::notDetermined;
  bool accessibility = false;
  // This process switched the bus on: applications started before must be restarted to show on it.
  bool accessibilityTurnedOnHere = false;
  SpeechProvider speechProvider = SpeechProvider::apple;
  std::optional<bool> speechModel;
  std::optional<std::string> speechModelLocale;
  bool downloadingModel = false;
  std::optional<bool> speechModelSupported;
  std::optional<std::string> speechModelError;
  LanguageState language;
  // This desktop has no on-device language model: it is never eligible.
  AppleIntelligenceReadiness appleReadiness = AppleIntelligenceReadiness::unsupported;
  std::optional<std::string> languageProblem;
  // Agent permissions: nothing on this desktop grants or reads them, so they stay absent.
  std::optional<AccessState> calendar;
  std::optional<AccessState> contacts;
  std::optional<AccessState> mailAutomation;
  std::optional<AccessState> messagesAutomation;

  bool operator==(const PermissionSnapshot&) const = default;
  // Dictation can run: the speech model is only needed for the on-device provider.
  bool isReady() const;
};

enum class PermissionKind { microphone, accessibility, speechModel, language, calendar, contacts, mailAutomation,
                            messagesAutomation };
std::string_view rawValue(PermissionKind kind);
std::optional<PermissionKind> permissionKindFromRawValue(std::string_view raw);

struct PermissionRow {
  // openInput stands for download where the recognizer here cannot know the language: it leads to Avalon.
  enum class Button { request, openSettings, download, openAI, openInput };
  PermissionKind kind = PermissionKind::microphone;
  std::string title;
  std::optional<bool> ok;
  std::optional<std::string> detail;
  std::optional<Button> button;
  bool working = false;
  bool operator==(const PermissionRow&) const = default;
};

class PermissionStatus final : public QObject {
  Q_OBJECT
 public:
  struct SpeechModelState {
    bool supported = false;
    bool installed = false;
  };
  // Where text for the language model goes and what is missing; read afresh at every refresh.
  struct LanguagePart {
    LanguageState language;
    std::optional<std::string> languageProblem;
  };
  using SnapshotReader = std::function<PermissionSnapshot()>;
  using SpeechModelReader = std::function<SpeechModelState(const std::string& locale)>;
  using LanguageReader = std::function<LanguagePart()>;

  PermissionStatus(Platform& platform, TandelSettings& settings, QObject* parent = nullptr);
  ~PermissionStatus() override;

  const PermissionSnapshot& snapshot() const { return snapshot_; }
  // Rebuilds the snapshot for the dictation locale; publishes only a change; starts a speech-model
  // check unless one is running.
  void refresh(const std::string& locale);
  void refreshLanguage();
  void perform(const PermissionRow& row, const std::string& locale);
  // Turns the desktop's accessibility bus on (what the trust prompt and every button that allows
  // accessibility do here) and checks again within 2 s, for the dictation locale; false when the
  // desktop has no switch.
  bool turnOnAccessibility(const std::string& locale);

  // The readers; tests replace them.
  SnapshotReader readSnapshot;
  SpeechModelReader readSpeechModel;
  LanguageReader readLanguage;
  // What opening the desktop's privacy settings and the AI settings tab do; absent: nothing.
  std::function<void(const std::string& anchor)> openPrivacyPane;
  std::function<void()> openAISettings;
  // What the speech-model row's "「入力」を開く" does: the input tab at the choice of speech service.
  std::function<void()> openSpeechServiceSettings;

  PermissionSnapshot defaultSnapshot();
  SpeechModelState defaultSpeechModel(const std::string& locale);

 signals:
  void snapshotChanged();

 private:
  void publish(const PermissionSnapshot& next);
  void startSpeechModelCheck(const std::string& locale);

  Platform& platform_;
  TandelSettings& settings_;
  std::vector<TimerId> accessibilityChecks_;
  Uuid refreshID_ = Uuid::random();
  bool speechStatusRunning_ = false;
  bool modelTaskRunning_ = false;
  struct ModelError {
    std::string locale;
    std::string message;
  };
  std::optional<ModelError> modelError_;
  PermissionSnapshot snapshot_;
};

}  // namespace koravo
