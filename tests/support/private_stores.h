// The state the application keeps, in a private folder: the stores a test hands the composition in
// place of the shared ones over the user's folders. While it lives, the debug log writes into the same
// folder, so a test reads the lines the application wrote, each with the place that wrote it.
#pragma once

#include "KoravoCore/links/link_store.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "app/permissions/permission_status.h"
#include "app/shell/keychain_secret_store.h"
#include "app/shell/settings_tab_opener.h"
#include "app/shell/tandel_settings.h"
#include "koravo-voice/application.h"
#include "platform/ports/platform.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace koravo::test {

struct PrivateStores {
  // `domain` names the defaults store (one per test: stores are shared by domain) and the secret store.
  PrivateStores(Platform& platform, const std::filesystem::path& folder, const std::string& domain)
      : folder(folder),
        previousLogFolder(DebugLog::shared().folder()),
        store(DefaultsStore::forDomain(domain, folder / "config")),
        settings(*store),
        preferences(*store, [] { return DisplayLanguage::Japanese; }),
        history(folder / "history", platform.scheduler()),
        secrets(domain, platform.keychain(), nullptr),
        tabs(*store, {}),
        links(folder / "links.sqlite") {
    DebugLog::shared().setFolder(folder / "logs");
  }
  ~PrivateStores() { DebugLog::shared().setFolder(previousLogFolder); }
  PrivateStores(const PrivateStores&) = delete;
  PrivateStores& operator=(const PrivateStores&) = delete;

  ApplicationStores stores() {
    return ApplicationStores{*store,
                             settings,
                             preferences,
                             history,
                             secrets,
                             access,
                             tabs,
                             [this]() -> LinkStore& { return links; },
                             folder / "support",
                             (folder / "mcp.sock").string()};
  }

  // The lines of the debug log since the last clearLog() (the controller logs from its worker threads
  // too; each line is written whole).
  std::vector<std::string> logLines() const {
    std::ifstream in(folder / "logs" / "debug.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(logMark, lines.size())));
    return lines;
  }
  void clearLog() { logMark += logLines().size(); }

  std::filesystem::path folder;
  std::filesystem::path previousLogFolder;
  std::shared_ptr<DefaultsStore> store;
  TandelSettings settings;
  HotkeyPreferences preferences;
  SharedHistoryStore history;
  SpeechRecognitionAccess access;
  KeychainSecretStore secrets;
  SettingsTabOpener tabs;
  LinkStore links;
  std::size_t logMark = 0;
};

}  // namespace koravo::test
