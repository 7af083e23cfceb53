/*
 * Builds four of the settings pages from one bundle of services and supplies the default paths and
 * clipboard function such a bundle can use. Each page receives just the services it needs, along
 * with small callbacks that tie it to the import and link-opening code. Tabs without a page here
 * yield nullptr, which the settings window turns into an empty page.
 */
#include "ui/settings/settings_pages.h"

#include "KoravoCore/settings/edit_command_catalog.h"
#include "app/launch/voice_launch_controller.h"
#include "app/settings/dictionary_import.h"
#include "ui/settings/ai_tab.h"
#include "ui/settings/dictionary_tab.h"
#include "ui/settings/edit_mode_tab.h"
#include "ui/settings/links_tab.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

namespace koravo {

std::string defaultMCPHelperPath() {
  return (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "koravo-mcp").string();
}

std::optional<std::filesystem::path> defaultApplicationDataFolder() {
  // A relative XDG_DATA_HOME is ignored and HOME is tried next; HOME=/home/me gives
  // /home/me/.local/share.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return std::filesystem::path(data);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

void copyToClipboard(const QString& text) {
  if (auto* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(text);
  }
}

QWidget* makeSettingsPage(SettingsTab tab, const SettingsPageServices& services, QWidget* parent) {
  switch (tab) {
    case SettingsTab::edit:
      return new EditModeTab(services.readiness, services.shortcuts, services.settings,
                             EditCommandCatalog::build(currentDisplayLanguage()), services.onDeviceReadiness,
                             services.openTab, parent);
    case SettingsTab::ai:
      return new AITab(services.settings, services.secrets, services.readiness, services.scheduler,
                       services.onDeviceAvailable, services.onDeviceReadiness, services.openOnDeviceSettings, parent);
    case SettingsTab::dictionary: {
      // Copied so that the import callback does not depend on the services struct, which is only
      // borrowed for this call.
      auto folder = services.applicationDataFolder;
      return new DictionaryTab(
          services.settings, [folder] { return importDictionaryTerms(folder ? folder() : std::nullopt); },
          services.bridge, services.mcpHelperPath, services.copyText, parent);
    }
    case SettingsTab::links: {
      // The callback keeps a reference to the workspace itself, not to the struct, so the
      // workspace must outlive the page.
      WorkspacePort& workspace = services.workspace;
      return new LinksTab(services.linkStore(), services.settings, services.shortcuts, services.bridge,
                          [&workspace](const std::string& url) { VoiceLaunchController::openLink(url, workspace); },
                          services.mcpHelperPath, services.copyText, parent);
    }
    case SettingsTab::general:
    case SettingsTab::input:
    case SettingsTab::connectors:
      return nullptr;
  }
  return nullptr;
}

}  // namespace koravo
