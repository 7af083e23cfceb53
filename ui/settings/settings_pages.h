// The pages of the settings window for the edit-mode, AI, dictionary and links tabs, built over the
// services they need. The window (its tab bar and the other tabs) asks here for these four.
#pragma once

#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/settings/settings_tab.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace koravo {

class DictionaryMCPBridge;
class HotkeyPreferences;
class LinkStore;
class PermissionStatus;
class Scheduler;
class SecretStore;
class TandelSettings;
class WorkspacePort;

struct SettingsPageServices {
  TandelSettings& settings;
  HotkeyPreferences& shortcuts;
  // Asked when the links tab is built (the shared store opens on first use).
  std::function<LinkStore&()> linkStore;
  SecretStore& secrets;
  DictionaryMCPBridge& bridge;
  // The language part of the readiness snapshot; refreshed while the AI form is on screen.
  PermissionStatus& readiness;
  // Opens links from the links tab.
  WorkspacePort& workspace;
  // The 2-second refresh of the on-device model's state.
  Scheduler& scheduler;
  // Brings the settings window to a tab (the edit-mode tab's "「AI」を開く").
  std::function<void(SettingsTab)> openTab;
  // The on-device model: whether it is available and its state.
  std::function<bool()> onDeviceAvailable;
  std::function<AppleIntelligenceReadiness()> onDeviceReadiness;
  // What "システム設定を開く" does for the on-device model.
  std::function<void()> openOnDeviceSettings;
  // The per-user application-data folder the Aqua Voice import reads from; none when there is none.
  std::function<std::optional<std::filesystem::path>()> applicationDataFolder;
  // The koravo-mcp executable the MCP snippets name.
  std::string mcpHelperPath;
  // Puts text on the clipboard.
  std::function<void(const QString&)> copyText;
};

// koravo-mcp beside the running executable.
std::string defaultMCPHelperPath();
// $XDG_DATA_HOME, else ~/.local/share; none without either.
std::optional<std::filesystem::path> defaultApplicationDataFolder();
// The desktop clipboard.
void copyToClipboard(const QString& text);

// The page of `tab` for edit, ai, dictionary and links; nullptr for any other tab.
QWidget* makeSettingsPage(SettingsTab tab, const SettingsPageServices& services, QWidget* parent);

}  // namespace koravo
