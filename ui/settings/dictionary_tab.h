// The dictionary tab: the MCP switch at the top, the terms with their aliases, the alias field of the
// selected term, the add row and the Aqua Voice import.
#pragma once

// QWidget comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QWidget>

#include "KoravoCore/support/uuid.h"
#include "ui/settings/deferred_refresh.h"
#include "ui/settings/scroll_anchor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace koravo {

class DictionaryListModel;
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
  DictionaryListModel& listModel() { return *listModel_; }
  // Redraws all but the list (which follows the dictionary row by row) from the settings model.
  void refresh();

 protected:
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void readSelection();
  void deleteSelected();
  // Selects the rows of the entries the tab model has selected, after the list was read anew.
  void restoreSelection();
  // The row of the one selected entry, as the list has it.
  std::optional<std::size_t> selectedRow() const;

  TandelSettings& settings_;
  std::unique_ptr<DictionaryTabModel> model_;
  DictionaryMCPSettings* mcp_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  DictionaryListModel* listModel_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* aliasRow_ = nullptr;
  QLineEdit* aliasField_ = nullptr;
  QLineEdit* termField_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  QLabel* importLabel_ = nullptr;
  ScrollAnchor<Uuid> scrollAnchor_;
  DeferredRefresh refreshLater_{this, [this] { refresh(); }};
};

}  // namespace koravo
