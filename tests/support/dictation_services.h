// The services the application hands its dictation controller, made as at start-up but over the
// platform bundle a test or benchmark gives (fakes or the desktop's own backends) and in a private
// folder; the controller's log lines are kept for the test to read.
#pragma once

#include "KoravoCore/history/history_store.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/dictation/dictation_controller.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/history/speech_recognition_access.h"
#include "app/permissions/permission_status.h"
#include "app/shell/keychain_secret_store.h"
#include "app/shell/tandel_settings.h"
#include "platform/ports/platform.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace koravo::test {

struct DictationServices {
  // `domain` names the defaults store (one per test: stores are shared by domain) and the secret store.
  DictationServices(Platform& platform, const std::filesystem::path& folder, const std::string& domain)
      : store(DefaultsStore::forDomain(domain, folder / "config")),
        settings(*store),
        preferences(*store, [] { return DisplayLanguage::Japanese; }),
        history(folder / "history", platform.scheduler()),
        permissions(platform, settings),
        secrets(domain, platform.keychain(), nullptr) {}
  DictationServices(const DictationServices&) = delete;
  DictationServices& operator=(const DictationServices&) = delete;

  // What the controller is given: these services, uploads to `avalonEndpoint`, every log line kept
  // here (dictated text included); no word check and no voice launch unless the caller adds them.
  DictationController::Services forController(const QUrl& avalonEndpoint) {
    return DictationController::Services{settings,
                                         preferences,
                                         history,
                                         access,
                                         permissions,
                                         secrets,
                                         network,
                                         avalonEndpoint,
                                         [this](const std::string& line) {
                                           std::lock_guard guard(logMutex);
                                           logs.push_back(line);
                                         },
                                         [] { return true; },
                                         {},
                                         nullptr};
  }

  std::vector<std::string> logLines() {
    std::lock_guard guard(logMutex);
    return logs;
  }

  std::shared_ptr<DefaultsStore> store;
  TandelSettings settings;
  HotkeyPreferences preferences;
  HistoryStore history;
  SpeechRecognitionAccess access;
  PermissionStatus permissions;
  KeychainSecretStore secrets;
  QNetworkAccessManager network;
  // The controller logs from its worker threads too.
  std::mutex logMutex;
  std::vector<std::string> logs;
};

}  // namespace koravo::test
