// The links tab: how voice launch treats saved links, the saved links most used first, the edit form of
// the selected link, the add row, and the MCP switch for links in a sheet.
#pragma once

#include "app/settings/links_tab_model.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace koravo {

class DictionaryMCPBridge;
class HotkeyPreferences;
class TandelSettings;

class LinksTab : public QWidget {
  Q_OBJECT
 public:
  LinksTab(LinkStore& store, TandelSettings& settings, HotkeyPreferences& shortcuts, DictionaryMCPBridge& bridge,
           LinksTabModel::Opener open, std::string mcpHelperPath, std::function<void(const QString&)> copyText,
           QWidget* parent = nullptr);
  ~LinksTab() override;

  LinksTabModel& model() { return model_; }
  // The MCP sheet while it is shown.
  QDialog* mcpSheet() const { return sheet_; }
  void showMCPSheet();
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void storeChanged();
  void readDraft();
  void showRowMenu(const QPoint& at);

  TandelSettings& settings_;
  HotkeyPreferences& shortcuts_;
  DictionaryMCPBridge& bridge_;
  LinksTabModel model_;
  std::string mcpHelperPath_;
  std::function<void(const QString&)> copyText_;
  // The list as of the last change the tab took in: an untouched draft follows its link from there.
  std::vector<LinkStore::Link> seenLinks_;
  QComboBox* actionPicker_ = nullptr;
  QCheckBox* browserToggle_ = nullptr;
  QLabel* actionCaption_ = nullptr;
  QLabel* shortcutValue_ = nullptr;
  QLabel* mcpOnLabel_ = nullptr;
  QLabel* setAsideLabel_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QListWidget* list_ = nullptr;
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
};

}  // namespace koravo
