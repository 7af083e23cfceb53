// The settings window: six tabs (general, input, edit mode, AI, dictionary, links) whose selection is
// the stored "settings.selectedTab", so the window opens on, and follows, the tab that the settings-tab
// opener chose. The edit, AI, dictionary and links pages come from the page factory of whoever builds the
// window.
#pragma once

#include "KoravoCore/settings/settings_tab.h"
#include "ui/settings/general_tab.h"
#include "ui/settings/input_tab.h"

#include <QWidget>

#include <functional>
#include <array>
#include <map>
#include <string>

class QLabel;
class QRect;
class QTabWidget;

namespace koravo {

class SettingsSaveState;
class SettingsTabOpener;

class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  // The page of one of the tabs edit, ai, dictionary and links; nullptr gives an empty page.
  using PageFactory = std::function<QWidget*(SettingsTab, QWidget* parent)>;

  struct Services {
    SettingsTabOpener& tabs;
    GeneralTab::Services general;
    InputTab::Services input;
    // Says above the tabs while changes are not on disk, and when the last quit left some unsaved; none:
    // nothing is said.
    SettingsSaveState* saveState = nullptr;
  };

  static constexpr int kWidth = 560;
  // The tabs shown, in order.
  static constexpr std::array<SettingsTab, 6> kShownTabs{SettingsTab::general, SettingsTab::input,
                                                         SettingsTab::edit,    SettingsTab::ai,
                                                         SettingsTab::dictionary, SettingsTab::links};

  SettingsWindow(Services services, PageFactory pages, QWidget* parent = nullptr);

  // The tab in front.
  SettingsTab shownTab() const;
  QTabWidget& tabView() const { return *tabView_; }
  QWidget* page(SettingsTab tab) const;
  GeneralTab& generalTab() const { return *general_; }
  InputTab& inputTab() const { return *input_; }
  // The notice that changes are not saved yet, shown while they are not.
  QLabel& unsavedNotice() const { return *unsavedNotice_; }
  // The notice that changes made before the last quit were not saved, shown for the run after it.
  QLabel& lastQuitNotice() const { return *lastQuitNotice_; }

  // Shows the window (or raises it) on the stored tab. Opened from another window of the application (the
  // guide), it goes beside that window, or over it where the screen has no room beside, whole on its screen.
  void present(const QWidget* from = nullptr);

  // Where a window of `size` (its frame included) goes when opened from the window framed by `from`, on a
  // screen whose free area is `screen`: beside it, else centred over it; inside the screen either way.
  static QPoint placement(const QRect& from, const QSize& size, const QRect& screen);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void followStoredTab();
  void normaliseStoredTab();
  void placeBeside(const QWidget& from);

  SettingsTabOpener& tabs_;
  QTabWidget* tabView_ = nullptr;
  QLabel* unsavedNotice_ = nullptr;
  QLabel* lastQuitNotice_ = nullptr;
  GeneralTab* general_ = nullptr;
  InputTab* input_ = nullptr;
  std::map<SettingsTab, QWidget*> pages_;
  bool following_ = false;
};

// The tab title ("一般", …) in the display language.
std::string settingsTabTitle(SettingsTab tab);

}  // namespace koravo
