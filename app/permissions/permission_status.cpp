#include "app/permissions/permission_status.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/speech/locale_tag.h"
#include "app/shell/tandel_settings.h"
#include "app/speech/transcription_service.h"

#include <QMetaObject>
#include <QPointer>

#include <array>
#include <chrono>

namespace koravo {
namespace {

constexpr std::array<std::string_view, 8> kKindNames{"microphone", "accessibility", "speechModel", "language",
                                                     "calendar",   "contacts",      "mailAutomation",
                                                     "messagesAutomation"};

}  // namespace

bool PermissionSnapshot::isReady() const {
  if (microphone != AccessState::granted || !accessibility) return false;
  if (speechProvider == SpeechProvider::avalon) return true;
  return speechModel.value_or(false) && speechModelSupported.value_or(false);
}

std::string_view rawValue(PermissionKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<PermissionKind> permissionKindFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == raw) return static_cast<PermissionKind>(i);
  }
  return std::nullopt;
}

PermissionStatus::PermissionStatus(Platform& platform, TandelSettings& settings, QObject* parent)
    : QObject(parent), platform_(platform), settings_(settings) {
  readSnapshot = [this] { return defaultSnapshot(); };
  readSpeechModel = [this](const std::string& locale) { return defaultSpeechModel(locale); };
  // The language-model route is not known here yet: no model can be used, and nothing claims otherwise.
  readLanguage = [] { return LanguagePart{}; };
  snapshot_ = readSnapshot();
}

PermissionStatus::~PermissionStatus() {
  for (TimerId id : accessibilityChecks_) platform_.scheduler().cancel(id);
}

PermissionSnapshot PermissionStatus::defaultSnapshot() {
  PermissionSnapshot snapshot;
  const LanguagePart language = readLanguage ? readLanguage() : LanguagePart{};
  snapshot.language = language.language;
  snapshot.languageProblem = language.languageProblem;
  snapshot.microphone =
      platform_.audioHardware().recordPermissionGranted() ? AccessState::granted : AccessState::denied;
  snapshot.accessibility = platform_.accessibilityReader().isTrusted();
  snapshot.accessibilityTurnedOnHere = snapshot.accessibility && platform_.accessibilitySwitch().turnedOnHere();
  return snapshot;
}

PermissionStatus::SpeechModelState PermissionStatus::defaultSpeechModel(const std::string& locale) {
  SpeechEngine& engine = platform_.speechEngine();
  const bool supported = TranscriptionService::isLocaleSupported(engine, locale);
  const bool installed = TranscriptionService::isLocaleInstalled(engine, locale);
  return {supported, installed};
}

void PermissionStatus::publish(const PermissionSnapshot& next) {
  if (next == snapshot_) return;
  snapshot_ = next;
  emit snapshotChanged();
}

void PermissionStatus::refresh(const std::string& locale) {
  const std::string identifier = bcp47Identifier(locale);
  const bool sameLocale = snapshot_.speechModelLocale && *snapshot_.speechModelLocale == identifier;
  if (!sameLocale) {
    // A check still running for the old locale finds a different identity and changes nothing.
    refreshID_ = Uuid::random();
    speechStatusRunning_ = false;
  }
  PermissionSnapshot next = readSnapshot();
  next.speechProvider = settings_.speechProvider();
  next.downloadingModel = modelTaskRunning_;
  next.speechModelSupported = sameLocale ? snapshot_.speechModelSupported : std::nullopt;
  next.speechModel = sameLocale ? snapshot_.speechModel : std::nullopt;
  next.speechModelLocale = identifier;
  next.speechModelError = modelError_ && modelError_->locale == identifier
                              ? std::optional<std::string>(modelError_->message)
                              : std::nullopt;
  publish(next);
  if (!speechStatusRunning_) startSpeechModelCheck(identifier);
}

void PermissionStatus::startSpeechModelCheck(const std::string& locale) {
  speechStatusRunning_ = true;
  QPointer<PermissionStatus> weak(this);
  const Uuid id = refreshID_;
  auto reader = readSpeechModel;
  QMetaObject::invokeMethod(
      this,
      [weak, id, reader, locale] {
        const SpeechModelState state = reader(locale);
        if (!weak || weak->refreshID_ != id) return;
        weak->speechStatusRunning_ = false;
        PermissionSnapshot next = weak->snapshot_;
        next.speechModelSupported = state.supported;
        next.speechModel = state.installed;
        weak->publish(next);
      },
      Qt::QueuedConnection);
}

void PermissionStatus::refreshLanguage() {
  const LanguagePart language = readLanguage ? readLanguage() : LanguagePart{};
  PermissionSnapshot next = snapshot_;
  next.language = language.language;
  next.languageProblem = language.languageProblem;
  publish(next);
}

bool PermissionStatus::turnOnAccessibility(const std::string& locale) {
  const bool on = platform_.accessibilitySwitch().turnOn();
  debugLog(std::string("[Permission] accessibility bus ") + (on ? "switched on" : "could not be switched on"));
  refresh(locale);
  // The bus launcher and the toolkits take a moment to follow the switch.
  for (TimerId id : accessibilityChecks_) platform_.scheduler().cancel(id);
  accessibilityChecks_.clear();
  for (const auto delay : {std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)}) {
    accessibilityChecks_.push_back(platform_.scheduler().schedule(delay, [this, locale] { refresh(locale); }));
  }
  return on;
}

void PermissionStatus::perform(const PermissionRow& row, const std::string& locale) {
  switch (row.kind) {
    case PermissionKind::accessibility:
      // Where the desktop offers no switch to this application, its own settings are the way.
      if (!turnOnAccessibility(locale) && openPrivacyPane) openPrivacyPane("Privacy_Accessibility");
      return;
    case PermissionKind::microphone:
      // This desktop has no per-application microphone permission to ask for.
      if (row.button == PermissionRow::Button::request) {
        refresh(locale);
      } else if (openPrivacyPane) {
        openPrivacyPane("Privacy_Microphone");
      }
      return;
    case PermissionKind::speechModel: {
      if (row.button == PermissionRow::Button::openInput) {
        if (openSpeechServiceSettings) openSpeechServiceSettings();
        return;
      }
      if (modelTaskRunning_) return;
      modelError_.reset();
      PermissionSnapshot next = snapshot_;
      next.speechModelError.reset();
      next.downloadingModel = true;
      publish(next);
      modelTaskRunning_ = true;
      const std::string identifier = bcp47Identifier(locale);
      QPointer<PermissionStatus> self(this);
      QMetaObject::invokeMethod(
          this,
          [self, identifier] {
            if (!self) return;
            try {
              TranscriptionService::installModel(self->platform_.speechEngine(), identifier);
              if (!TranscriptionService::isLocaleInstalled(self->platform_.speechEngine(), identifier)) {
                self->modelError_ = ModelError{
                    identifier, localized("音声認識モデルの準備を完了できませんでした。もう一度ダウンロードしてください")};
              }
            } catch (const std::exception& error) {
              // The engine's own words are for the log; the row shows the project's text.
              std::string reason;
              if (const auto* known = dynamic_cast<const TranscriptionError*>(&error)) {
                reason = known->description(DisplayLanguage::System);
              } else if (dynamic_cast<const SpeechEngineError*>(&error) != nullptr) {
                debugLog(std::string("[Permission] speech model not prepared: ") + error.what());
                reason = SpeechEngineError::description(DisplayLanguage::System);
              } else {
                reason = unexpectedErrorText(error, "[Permission] speech model not prepared");
              }
              std::string message = localized("ダウンロードできませんでした（%@）。接続を確認してもう一度試してください");
              if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, reason);
              self->modelError_ = ModelError{identifier, message};
            }
            self->modelTaskRunning_ = false;
            self->refresh(self->settings_.localeIdentifier());
          },
          Qt::QueuedConnection);
      return;
    }
    case PermissionKind::language:
      if (openAISettings) openAISettings();
      return;
    case PermissionKind::calendar:
    case PermissionKind::contacts:
    case PermissionKind::mailAutomation:
    case PermissionKind::messagesAutomation:
      return;
  }
}

}  // namespace koravo
