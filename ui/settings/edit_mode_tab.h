// The edit-mode tab: whether the model for rewriting a selection is ready, the switch for editing a
// selection by voice, and the read-only catalogue of the instructions that are understood.
#pragma once

#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/settings/edit_command_catalog.h"
#include "KoravoCore/settings/settings_tab.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace koravo {

class HotkeyPreferences;
class LanguageReadinessView;
class PermissionStatus;
class TandelSettings;

class EditModeTab : public QWidget {
  Q_OBJECT
 public:
  EditModeTab(PermissionStatus& readiness, HotkeyPreferences& shortcuts, TandelSettings& settings,
              EditCommandCatalog catalog, std::function<AppleIntelligenceReadiness()> onDeviceReadiness,
              std::function<void(SettingsTab)> openTab, QWidget* parent = nullptr);

  void refresh();

 private:
  PermissionStatus& readiness_;
  HotkeyPreferences& shortcuts_;
  TandelSettings& settings_;
  std::function<AppleIntelligenceReadiness()> onDeviceReadiness_;
  LanguageReadinessView* readinessView_ = nullptr;
  QCheckBox* toggle_ = nullptr;
  QLabel* footer_ = nullptr;
};

}  // namespace koravo
