// The links tab: how voice launch treats saved links, the saved links most used first, the edit form of
// the selected link, the add row, and the MCP switch for links in a sheet.
#pragma once

#include "app/settings/link_list_model.h"
#include "app/settings/links_tab_model.h"
#include "ui/settings/deferred_refresh.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace koravo {

class DictionaryMCPBridge;
class HotkeyPreferences;
class LinkListView;
class TandelSettings;

class LinksTab : public QWidget {
  Q_OBJECT
 public:
  LinksTab(LinkStore& store, TandelSettings& settings, HotkeyPreferences& shortcuts, DictionaryMCPBridge& bridge,
           LinksTabModel::Opener open, std::string mcpHelperPath, std::function<void(const QString&)> copyText,
           QWidget* parent = nullptr);
  ~LinksTab() override;

  LinksTabModel& model() { return model_; }
  // The rows the list shows.
  const LinkListModel& listModel() const { return *listModel_; }
  // The MCP sheet while it is shown.
  QDialog* mcpSheet() const { return sheet_; }
  void showMCPSheet();
  // Redraws the whole tab from the settings, the shortcuts, the store and the view state.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The voice launch settings, the shortcut and the MCP mark.
  void refreshSettings();
  // The edit form, the add row and the messages.
  void refreshForm();
  // Takes in a change of the store that has not been shown yet: the list follows it, and while on screen
  // the draft and the form too. Also before an action reads list positions.
  void storeChanged();
  // Makes the list the store's, keeping the selection and the rows in sight.
  void syncList();
  void selectInList();
  // Becomes the store's change handler.
  void takeStoreChanges();
  void readDraft();
  void showRowMenu(const QPoint& at);

  TandelSettings& settings_;
  HotkeyPreferences& shortcuts_;
  DictionaryMCPBridge& bridge_;
  LinksTabModel model_;
  std::string mcpHelperPath_;
  std::function<void(const QString&)> copyText_;
  // The rows as of the last change the tab took in: an untouched draft follows its link from there.
  LinkListModel* listModel_ = nullptr;
  QComboBox* actionPicker_ = nullptr;
  QCheckBox* browserToggle_ = nullptr;
  QLabel* actionCaption_ = nullptr;
  QLabel* shortcutValue_ = nullptr;
  QLabel* mcpOnLabel_ = nullptr;
  QLabel* setAsideLabel_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  LinkListView* list_ = nullptr;
  QGroupBox* editForm_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLineEdit* aliasesField_ = nullptr;
  QLineEdit* urlField_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QLineEdit* newNameField_ = nullptr;
  QLineEdit* newURLField_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  QDialog* sheet_ = nullptr;
  bool refreshing_ = false;
  // Set while the list follows the store, so the view's own selection changes are not the user's.
  bool following_ = false;
  // A change of the store waits for the next turn of the event loop, with every change that comes before.
  bool storeChangePending_ = false;
  DeferredRefresh settingsRefresh_{this, [this] { refreshSettings(); }};
};

}  // namespace koravo
