/*
 * Shows the dictionary through two models over the same settings: the list model feeds the rows,
 * while the tab model holds the selection, the drafts and the messages. Selecting rows passes
 * their ids to the tab model, the fields write their text into its drafts, and add, alias, delete
 * and import call it and then redraw with refresh. When the list is reset, the selection is
 * rebuilt from the ids the tab model kept. Hiding or destroying the tab tells the tab model to let
 * go.
 */
#include "ui/settings/dictionary_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "app/settings/dictionary_list_model.h"
#include "app/settings/dictionary_tab_model.h"
#include "app/shell/tandel_settings.h"
#include "ui/settings/dictionary_mcp_settings.h"
#include "ui/settings/dictionary_row_delegate.h"
#include "ui/settings/page_style.h"
#include "ui/settings/scroll_anchor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <unordered_set>

namespace koravo {

using page::q;

DictionaryTab::DictionaryTab(TandelSettings& settings, std::function<std::vector<std::string>()> importer,
                             DictionaryMCPBridge& bridge, std::string mcpHelperPath,
                             std::function<void(const QString&)> copyText, QWidget* parent)
    : QWidget(parent), settings_(settings), model_(std::make_unique<DictionaryTabModel>(settings, std::move(importer))) {
  setObjectName("dictionaryTab");
  setFixedHeight(560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* mcpBox = new QWidget(this);
  auto* mcpLayout = new QVBoxLayout(mcpBox);
  mcpLayout->setContentsMargins(12, 12, 12, 12);
  mcp_ = new DictionaryMCPSettings(settings, false, bridge, std::move(mcpHelperPath), std::move(copyText), mcpBox);
  mcpLayout->addWidget(mcp_);
  layout->addWidget(mcpBox);
  layout->addWidget(page::divider(this));

  listStack_ = new QStackedWidget(this);
  // The list model works on the settings directly, not through model_. The two share entry ids,
  // which idAt and rowOf translate from and to rows.
  listModel_ = new DictionaryListModel(settings, this);
  list_ = new QListView(listStack_);
  list_->setObjectName("dictionaryList");
  list_->setModel(listModel_);
  list_->setItemDelegate(new DictionaryRowDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* remove = new QAction(list_);
  remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
  // The shortcut works only while the list itself has the focus, so Backspace in the term or alias
  // field erases a character and not the selected entries.
  remove->setShortcutContext(Qt::WidgetShortcut);
  list_->addAction(remove);
  connect(remove, &QAction::triggered, this, &DictionaryTab::deleteSelected);
  // The order of the two pages matters: refresh picks the list as index 0 and the empty notice as
  // index 1.
  listStack_->addWidget(list_);
  listStack_->addWidget(page::emptyNotice(
      Icon::bookA, q(localized("用語がありません")),
      q(localized("名前や固有名詞を登録すると、その表記で入力されます。選ぶと別名（聞こえ方）を足せます")), listStack_,
      "emptyDictionary"));
  layout->addWidget(listStack_, 1);
  layout->addWidget(page::divider(this));

  aliasRow_ = new QWidget(this);
  aliasRow_->setObjectName("aliasRow");
  auto* aliasLayout = new QHBoxLayout(aliasRow_);
  aliasLayout->setContentsMargins(12, 12, 12, 0);
  aliasLayout->setSpacing(8);
  aliasLayout->addWidget(page::label(q(localized("別名")), page::Size::body, page::Tone::secondary, aliasRow_));
  aliasField_ = new QLineEdit(aliasRow_);
  aliasField_->setObjectName("aliasField");
  aliasField_->setPlaceholderText(q(localized("聞こえ方（、区切り）例: クロードコード")));
  aliasLayout->addWidget(aliasField_, 1);
  layout->addWidget(aliasRow_);

  auto* addRow = new QHBoxLayout();
  addRow->setContentsMargins(12, 12, 12, 12);
  addRow->setSpacing(8);
  termField_ = new QLineEdit(this);
  termField_->setObjectName("termField");
  termField_->setPlaceholderText(q(localized("用語を追加")));
  addButton_ = new QPushButton(q(localized("追加")), this);
  addButton_->setObjectName("addTerm");
  auto* importButton = new QPushButton(q(localized("Aqua Voice から読み込む")), this);
  importButton->setObjectName("importAquaVoice");
  addRow->addWidget(termField_, 1);
  addRow->addWidget(addButton_);
  addRow->addStretch();
  addRow->addWidget(importButton);
  layout->addLayout(addRow);
  messageLabel_ = page::label({}, page::Size::callout, page::Tone::secondary, this, "dictionaryMessage");
  messageLabel_->setContentsMargins(12, 0, 12, 10);
  messageLabel_->setWordWrap(true);
  layout->addWidget(messageLabel_);
  importLabel_ = page::label({}, page::Size::callout, page::Tone::secondary, this, "importResult");
  importLabel_->setContentsMargins(12, 0, 12, 10);
  layout->addWidget(importLabel_);

  // Has to come after setModel, which gives the view a new selection model; a connection made
  // earlier would stay on the old one.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DictionaryTab::readSelection);
  // A list read anew (taken back with a write that failed, or replaced whole) keeps what was selected and
  // the rows in sight.
  connect(listModel_, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { scrollAnchor_.take(*list_, [this](int row) { return listModel_->idAt(row); }); });
  // The selection goes first, since making a row current can scroll the list to it; the anchor
  // then puts the earlier rows back in sight.
  connect(listModel_, &QAbstractItemModel::modelReset, this, [this] {
    restoreSelection();
    scrollAnchor_.restore(*list_, [this](const Uuid& id) { return listModel_->rowOf(id); });
  });
  // textEdited comes from typing and not from setText, so the texts refresh puts in the fields do
  // not return here as drafts.
  connect(aliasField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->aliasDraft = text.toStdString(); });
  connect(aliasField_, &QLineEdit::returnPressed, this, [this] {
    // With no selected index nothing is committed, but the page is still redrawn.
    if (const auto index = model_->selectedIndex()) model_->commitAliases(*index);
    refresh();
  });
  connect(termField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_->newTerm = text.toStdString();
    addButton_->setEnabled(model_->canAdd());
  });
  const auto add = [this] {
    model_->addTerm();
    refresh();
  };
  connect(termField_, &QLineEdit::returnPressed, this, add);
  connect(addButton_, &QPushButton::clicked, this, add);
  connect(importButton, &QPushButton::clicked, this, [this] {
    model_->importFromAquaVoice();
    refresh();
  });
  // Others (the MCP tools) change the dictionary too. The list follows each change itself; the rest is
  // redrawn once for a burst of them, and not at all while the tab is hidden (it is when shown).
  connect(&settings_, &TandelSettings::dictionaryRowsChanged, this, [this] {
    if (isVisible()) refreshLater_.request();
  });
  // A change taken back with a failed one is told here.
  connect(&settings_, &TandelSettings::dictionarySaveStateChanged, this, [this] {
    if (isVisible()) refreshLater_.request();
  });
  refresh();
}

// A tab closed with its window gets no hide event: its draft is saved and the entry released here too.
DictionaryTab::~DictionaryTab() { model_->disappear(); }

// Reads the tab model and writes the widgets, so each handler that changes the model calls it
// afterwards.
void DictionaryTab::refresh() {
  listStack_->setCurrentIndex(model_->entries().empty() ? 1 : 0);
  // The list's row is passed along, or nothing when no row or several are selected; the alias
  // field shows only when the model answers with an index.
  aliasRow_->setVisible(model_->selectedIndex(selectedRow()).has_value());
  // setText moves the cursor to the end and clears the undo history, so a field that already has
  // the draft is left alone while the user types.
  if (aliasField_->text().toStdString() != model_->aliasDraft) aliasField_->setText(q(model_->aliasDraft));
  if (termField_->text().toStdString() != model_->newTerm) termField_->setText(q(model_->newTerm));
  addButton_->setEnabled(model_->canAdd());
  const auto& message = model_->message();
  messageLabel_->setText(message ? q(*message) : QString());
  messageLabel_->setVisible(message.has_value());
  // The model hears that a message was shown only if the tab is on screen. One set while it is
  // hidden is reported by the refresh in showEvent.
  if (message && isVisible()) model_->messageShown();
  const auto& result = model_->importResult();
  importLabel_->setText(result ? q(*result) : QString());
  importLabel_->setVisible(result.has_value());
}

std::optional<std::size_t> DictionaryTab::selectedRow() const {
  // From the ranges, not the rows: with every row selected a redraw would list ten thousand of them.
  const QItemSelection& ranges = list_->selectionModel()->selection();
  // One range of height 1 is a single row: rows 4 to 4 give 4, rows 4 to 6 have height 3 and give
  // nothing, and rows 2 and 7 make two ranges and give nothing.
  if (ranges.size() != 1 || ranges.front().height() != 1) return std::nullopt;
  return static_cast<std::size_t>(ranges.front().top());
}

// Hands the selection over as ids, because row numbers stop being valid when the list is read
// anew. A row without an id is left out.
void DictionaryTab::readSelection() {
  std::vector<Uuid> ids;
  for (const auto& index : list_->selectionModel()->selectedRows()) {
    if (auto id = listModel_->idAt(index.row())) ids.push_back(*id);
  }
  model_->setSelection(std::move(ids));
  refresh();
}

// A model reset clears the view's selection without a selectionChanged signal, so readSelection
// has not run and model_ still has the ids from before.
void DictionaryTab::restoreSelection() {
  const auto& selection = model_->selection();
  if (selection.empty()) return;
  // A copy in a hash set: each row costs one lookup instead of a search through the selection, and
  // the select below may replace the model's own list through readSelection.
  const std::unordered_set<Uuid> wanted(selection.begin(), selection.end());
  const auto isWanted = [&](int row) {
    const auto id = listModel_->idAt(row);
    return id && wanted.count(*id) > 0;
  };
  QItemSelection rows;
  // Runs of selected rows, each one range.
  for (int i = 0; i < listModel_->rowCount(); ++i) {
    if (!isWanted(i)) continue;
    const int first = i;
    while (i + 1 < listModel_->rowCount() && isWanted(i + 1)) ++i;
    // With rows 2, 3, 4 and 7 wanted this adds 2 to 4, then 7 to 7: two ranges instead of four.
    rows.select(listModel_->index(first), listModel_->index(i));
  }
  if (rows.isEmpty()) return;
  // This emits selectionChanged, so readSelection stores the ids found again and those of vanished
  // entries drop out of the model.
  list_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves the current row, where keyboard movement starts, without touching the selection
  // just made.
  list_->selectionModel()->setCurrentIndex(rows.front().topLeft(), QItemSelectionModel::NoUpdate);
}

void DictionaryTab::deleteSelected() {
  std::vector<std::size_t> positions;
  // All positions are collected before the model is called, since deleting can shift the rows
  // below. They are rows of the list, so the list and the dictionary must be in the same order.
  for (const auto& index : list_->selectionModel()->selectedRows()) positions.push_back(static_cast<std::size_t>(index.row()));
  model_->deleteEntries(positions);
  refresh();
}

void DictionaryTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up on changes made while the tab was hidden, when the settings' signals request no
  // redraw.
  refresh();
}

void DictionaryTab::hideEvent(QHideEvent* event) {
  // The same call as in the destructor, so leaving the tab ends the alias editing just as closing
  // the window does.
  model_->disappear();
  QWidget::hideEvent(event);
}

}  // namespace koravo
