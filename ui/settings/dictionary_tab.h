// The dictionary tab: the MCP switch at the top, the terms with their aliases, the alias field of the
// selected term, the add row and the Aqua Voice import.
#pragma once

#include "ui/settings/deferred_refresh.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace koravo {

class DictionaryMCPSettings;
class DictionaryTabModel;
class DictionaryMCPBridge;
class TandelSettings;

class DictionaryTab : public QWidget {
  Q_OBJECT
 public:
  // `importer` gives the Aqua Voice terms (the model's TermImporter).
  DictionaryTab(TandelSettings& settings, std::function<std::vector<std::string>()> importer, DictionaryMCPBridge& bridge,
                std::string mcpHelperPath, std::function<void(const QString&)> copyText, QWidget* parent = nullptr);

  ~DictionaryTab() override;

  DictionaryTabModel& model() { return *model_; }
  // Redraws from the settings model, keeping the selection.
  void refresh();

 protected:
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void readSelection();
  void deleteSelected();

  TandelSettings& settings_;
  std::unique_ptr<DictionaryTabModel> model_;
  DictionaryMCPSettings* mcp_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QListWidget* list_ = nullptr;
  QWidget* aliasRow_ = nullptr;
  QLineEdit* aliasField_ = nullptr;
  QLineEdit* termField_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  QLabel* importLabel_ = nullptr;
  bool refreshing_ = false;
  DeferredRefresh refreshLater_{this, [this] { refresh(); }};
};

}  // namespace koravo
