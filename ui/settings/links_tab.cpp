/*
 * Binds the tab's widgets to LinksTabModel, which holds selection, draft, add-row text and
 * messages, and to LinkListModel, which holds the rows as last taken in. User input goes through
 * signal handlers into the model or the settings, and refreshForm or refreshSettings writes the
 * outcome back to the widgets. A store change sets a flag and queues storeChanged, which lets the
 * model compare against the old rows before syncList replaces them. The flags refreshing_ and
 * following_ mark signals that come from the tab's own redraws, so their handlers do not take them
 * for user input.
 */
#include "ui/settings/links_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/links/link_voice_action.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/shell/tandel_settings.h"
#include "ui/settings/dictionary_mcp_settings.h"
#include "ui/settings/link_list_view.h"
#include "ui/settings/page_style.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

namespace koravo {

using page::q;

// Builds the widgets from top to bottom, then connects them, then becomes the store's handler and
// draws once. refresh() has to come last because it writes to widgets from all parts of the tab.
LinksTab::LinksTab(LinkStore& store, TandelSettings& settings, HotkeyPreferences& shortcuts, DictionaryMCPBridge& bridge,
                   LinksTabModel::Opener open, std::string mcpHelperPath, std::function<void(const QString&)> copyText,
                   QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      shortcuts_(shortcuts),
      bridge_(bridge),
      model_(store, std::move(open)),
      mcpHelperPath_(std::move(mcpHelperPath)),
      copyText_(std::move(copyText)) {
  setObjectName("linksTab");
  setFixedHeight(650);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Voice launch settings.
  auto top = page::section({}, this, "voiceLaunchSection");
  auto* pickerRow = new QFormLayout();
  actionPicker_ = new QComboBox(top.box);
  actionPicker_->setObjectName("voiceActionPicker");
  // The item shows the localized title but carries the raw value as its data; the activated
  // handler and refreshSettings both identify an action by that value, so neither depends on the
  // display language or the item order.
  for (const auto action : kAllLinkVoiceActions) {
    actionPicker_->addItem(q(title(action, currentDisplayLanguage())), q(std::string(rawValue(action))));
  }
  pickerRow->addRow(q(localized("声で呼び出したとき")), actionPicker_);
  top.layout->addLayout(pickerRow);
  browserToggle_ = new QCheckBox(q(localized("Chrome/Chromium・Firefoxでは通常の音声入力でも呼び出す")), top.box);
  browserToggle_->setObjectName("browserVoiceLinks");
  top.layout->addWidget(browserToggle_);
  auto* captions = new QVBoxLayout();
  captions->setSpacing(4);
  captions->addWidget(page::label(q(localized("入力欄の種類にかかわらず、登録名・別名に一意に一致するときだけ呼び出します。")),
                                  page::Size::caption, page::Tone::secondary, top.box));
  actionCaption_ = page::label({}, page::Size::caption, page::Tone::secondary, top.box, "voiceActionCaption");
  captions->addWidget(actionCaption_);
  captions->addWidget(page::label(q(localized("「Slackの○○さんのDM」「○○のGitHub」のように、登録した宛先を名前で指定できます。")),
                                  page::Size::caption, page::Tone::secondary, top.box));
  top.layout->addLayout(captions);
  auto* shortcutRow = new QFormLayout();
  shortcutValue_ = new QLabel(top.box);
  shortcutValue_->setObjectName("linkLaunchShortcut");
  shortcutRow->addRow(q(localized("リンク呼び出し")), shortcutValue_);
  top.layout->addLayout(shortcutRow);
  top.layout->addWidget(page::label(q(localized("キーは「一般」の「ホットキー」で設定できます。")), page::Size::caption,
                                    page::Tone::secondary, top.box));
  auto* mcpRow = new QHBoxLayout();
  auto* mcpButton = new QPushButton(q(localized("MCP接続設定…")), top.box);
  mcpButton->setObjectName("mcpSettingsButton");
  mcpRow->addWidget(mcpButton);
  mcpRow->addStretch();
  mcpOnLabel_ = page::label(q(localized("MCP有効")), page::Size::caption, page::Tone::secondary, top.box, "mcpOnLabel");
  // page::label wraps by default; this short mark shares its row with a stretch and is meant to
  // stay on one line.
  mcpOnLabel_->setWordWrap(false);
  mcpRow->addWidget(mcpOnLabel_);
  top.layout->addLayout(mcpRow);
  layout->addWidget(top.box);

  setAsideLabel_ = page::label({}, page::Size::callout, page::Tone::red, this, "linkSetAsideNotice");
  setAsideLabel_->setWordWrap(true);
  setAsideLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setAsideLabel_->setContentsMargins(12, 8, 12, 8);
  setAsideLabel_->setVisible(false);
  layout->addWidget(setAsideLabel_);

  // The saved links.
  listStack_ = new QStackedWidget(this);
  listModel_ = new LinkListModel(this);
  listModel_->follow(model_.store().links());
  list_ = new LinkListView(*listModel_, listStack_);
  list_->setObjectName("linkList");
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* remove = new QAction(list_);
  remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
  // The keys act only while the list itself has the focus; with a wider context Backspace and
  // Delete could be taken from the text fields of the same window.
  remove->setShortcutContext(Qt::WidgetShortcut);
  list_->addAction(remove);
  connect(remove, &QAction::triggered, this, [this] {
    // Positions are the store's: the list shows its last change first.
    storeChanged();
    std::vector<std::size_t> rows;
    for (const auto& index : list_->selectionModel()->selectedIndexes()) rows.push_back(static_cast<std::size_t>(index.row()));
    model_.deleteRows(rows);
    refreshForm();
  });
  // The order of the two addWidget calls matters: syncList switches by number, 0 for the list and
  // 1 for the notice of an empty list.
  listStack_->addWidget(list_);
  listStack_->addWidget(page::emptyNotice(
      Icon::externalLink, q(localized("リンクがありません")),
      q(localized("下の名前とURLから追加します。登録した名前や別名を、リンク呼び出しのキーを押しながら話してください。")),
      listStack_, "emptyLinks"));
  layout->addWidget(listStack_, 1);
  layout->addWidget(page::divider(this));

  // The selected link's form.
  editForm_ = new QGroupBox(this);
  editForm_->setObjectName("linkEditForm");
  editForm_->setFixedHeight(230);
  auto* form = new QFormLayout(editForm_);
  nameField_ = new QLineEdit(editForm_);
  nameField_->setObjectName("draftName");
  aliasesField_ = new QLineEdit(editForm_);
  aliasesField_->setObjectName("draftAliases");
  aliasesField_->setPlaceholderText(q(localized("呼び方（、区切り）例: スラアカの管理画面")));
  urlField_ = new QLineEdit(editForm_);
  urlField_->setObjectName("draftURL");
  // Qt's default of 32,767 characters would cut a stored address short, and saving would change it.
  urlField_->setMaxLength(std::numeric_limits<int>::max());
  form->addRow(q(localized("名前")), nameField_);
  form->addRow(q(localized("別名")), aliasesField_);
  form->addRow(q(localized("URL")), urlField_);
  auto* buttons = new QHBoxLayout();
  auto* openButton = new QPushButton(q(localized("開く")), editForm_);
  openButton->setObjectName("openLink");
  auto* deleteButton = new QPushButton(q(localized("削除")), editForm_);
  deleteButton->setObjectName("deleteLink");
  saveButton_ = new QPushButton(q(localized("保存")), editForm_);
  saveButton_->setObjectName("saveLink");
  // On macOS Qt maps Qt::CTRL to the Command key, so the shortcut there is Command-Return.
  saveButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  buttons->addWidget(openButton);
  buttons->addStretch();
  buttons->addWidget(deleteButton);
  buttons->addWidget(saveButton_);
  form->addRow(buttons);
  layout->addWidget(editForm_);

  // The add row.
  auto* addRow = new QHBoxLayout();
  addRow->setContentsMargins(12, 12, 12, 12);
  addRow->setSpacing(8);
  newNameField_ = new QLineEdit(this);
  newNameField_->setObjectName("newName");
  newNameField_->setPlaceholderText(q(localized("名前")));
  newNameField_->setFixedWidth(150);
  newURLField_ = new QLineEdit(this);
  newURLField_->setObjectName("newURL");
  // As with the edit form's address, a long one has to reach the model whole.
  newURLField_->setMaxLength(std::numeric_limits<int>::max());
  newURLField_->setPlaceholderText(q(localized("URL")));
  addButton_ = new QPushButton(q(localized("追加")), this);
  addButton_->setObjectName("addLink");
  addRow->addWidget(newNameField_);
  addRow->addWidget(newURLField_, 1);
  addRow->addWidget(addButton_);
  layout->addLayout(addRow);
  messageLabel_ = page::label({}, page::Size::callout, page::Tone::secondary, this, "linkMessage");
  messageLabel_->setContentsMargins(12, 0, 12, 10);
  messageLabel_->setWordWrap(true);
  layout->addWidget(messageLabel_);

  // activated is emitted for the user's choice and not for setCurrentIndex, so refreshSettings can
  // set the picker without coming back here. A value that names no action changes nothing, and the
  // refresh puts the picker back to the stored one.
  connect(actionPicker_, &QComboBox::activated, this, [this](int index) {
    if (auto action = linkVoiceActionFromRawValue(actionPicker_->itemData(index).toString().toStdString())) {
      settings_.setLinkVoiceAction(*action);
    }
    refreshSettings();
  });
  connect(browserToggle_, &QCheckBox::toggled, this, [this](bool on) {
    // toggled is also emitted when refreshSettings calls setChecked; without this return a redraw
    // would write the setting again and start another refresh.
    if (refreshing_) return;
    settings_.setBrowserVoiceLinksEnabled(on);
    refreshSettings();
  });
  connect(mcpButton, &QPushButton::clicked, this, &LinksTab::showMCPSheet);
  // The selection model exists only since LinkListView set its model, and a new model would bring
  // a new one, so this connection has to follow the list's construction.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // While syncList replaces the rows, the view may drop or move its selection by itself; passing
    // that on would lose the selection the model is meant to keep.
    if (following_) return;
    const auto rows = list_->selectionModel()->selectedIndexes();
    // The row is turned into an id from the rows on display, not from the store, which may already
    // be ahead of them. An empty selection becomes nullopt, and the form then hides.
    model_.setSelection(rows.isEmpty() ? std::nullopt : listModel_->idAt(rows.first().row()));
    refreshForm();
  });
  connect(list_, &QWidget::customContextMenuRequested, this, &LinksTab::showRowMenu);
  // textEdited comes from typing and not from setText, so filling the fields in refreshForm does
  // not run readDraft on a half-filled form.
  for (auto* field : {nameField_, aliasesField_, urlField_}) {
    connect(field, &QLineEdit::textEdited, this, &LinksTab::readDraft);
  }
  connect(openButton, &QPushButton::clicked, this, [this] {
    if (const auto* link = model_.selectedLink()) {
      // selectedLink() gives a pointer; the copy keeps the link's values steady for the whole
      // call, whatever open changes in the model or the store.
      const auto copy = *link;
      model_.open(copy);
    }
    refreshForm();
  });
  connect(deleteButton, &QPushButton::clicked, this, [this] {
    // The selection is dropped only if deleteLink reports success; after a failure it stays, and
    // refreshForm shows any message the model has set.
    if (const auto* link = model_.selectedLink(); link && model_.deleteLink(link->id)) {
      model_.setSelection(std::nullopt);
    }
    refreshForm();
  });
  connect(saveButton_, &QPushButton::clicked, this, [this] {
    // Asks the model again at the click, since the button's enabled state dates from the last edit
    // or refresh.
    if (!model_.canSaveEdit()) return;
    model_.saveEdit();
    refreshForm();
  });
  connect(newNameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.newName = text.toStdString();
    addButton_->setEnabled(model_.canAdd());
  });
  connect(newURLField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.newURL = text.toStdString();
    addButton_->setEnabled(model_.canAdd());
  });
  // Shared by Return in the address field and by the button. refreshForm then copies newName and
  // newURL back from the model, so the fields show whatever add() left there.
  const auto add = [this] {
    model_.add();
    refreshForm();
  };
  connect(newURLField_, &QLineEdit::returnPressed, this, add);
  connect(addButton_, &QPushButton::clicked, this, add);
  // Only the settings this tab shows; they are announced before they change.
  connect(&settings_, &TandelSettings::linkVoiceActionWillChange, this, [this] { settingsRefresh_.request(); });
  connect(&settings_, &TandelSettings::browserVoiceLinksEnabledWillChange, this, [this] { settingsRefresh_.request(); });
  connect(&settings_, &TandelSettings::linkMCPEnabledWillChange, this, [this] { settingsRefresh_.request(); });
  connect(&shortcuts_, &HotkeyPreferences::assignmentsChanged, this, &LinksTab::refreshSettings);
  connect(&shortcuts_, &HotkeyPreferences::isBusyChanged, this, &LinksTab::refreshSettings);
  takeStoreChanges();
  refresh();
}

// The handler captures this, so it is removed before the tab goes; the store must therefore still
// exist at this point. disappear() is called here as well because, once this destructor is done,
// the base class can no longer reach this class's hideEvent.
LinksTab::~LinksTab() {
  model_.store().setLinksChangedHandler(nullptr);
  model_.disappear();
}

// Replaces the whole draft on each keystroke. The profile has no field in the form, so it is
// carried over from the current draft; leaving it out would lose it on the next edit.
void LinksTab::readDraft() {
  model_.editDraft({nameField_->text().toStdString(), aliasesField_->text().toStdString(),
                    urlField_->text().toStdString(), model_.draft().profile});
  saveButton_->setEnabled(model_.canSaveEdit());
}

void LinksTab::takeStoreChanges() {
  // The store has one change handler; a hidden tab keeps it, so its list is current when it shows.
  model_.store().setLinksChangedHandler([this] {
    // Several changes in one turn of the event loop cost one update: if three links change in a
    // row, the first queues the call and the other two return here.
    if (storeChangePending_) return;
    storeChangePending_ = true;
    QMetaObject::invokeMethod(this, &LinksTab::storeChanged, Qt::QueuedConnection);
  });
}

// Runs from the queue, from refresh, or directly before the delete key reads positions. A direct
// call clears the flag, so the queued call that arrives later finds nothing to do and returns.
void LinksTab::storeChanged() {
  if (!storeChangePending_) return;
  storeChangePending_ = false;
  const bool onScreen = isVisible();
  // From the rows as they were before the change.
  if (onScreen) model_.linksChanged(listModel_->links());
  // Hidden or not, the list follows the store; only the draft and the form are left alone while
  // the tab is off screen.
  syncList();
  if (onScreen) refreshForm();
}

// The selection is restored inside keepingPlace, so any scrolling it causes happens before the
// anchor puts the rows back in place. following_ covers the whole change, because both the new
// rows and selectInList can emit selectionChanged.
void LinksTab::syncList() {
  following_ = true;
  list_->keepingPlace([this] {
    listModel_->follow(model_.store().links());
    selectInList();
  });
  following_ = false;
  listStack_->setCurrentIndex(listModel_->rowCount() == 0 ? 1 : 0);
}

// Carries the model's selection over to the view by id, since a link's row may have moved. With no
// selection, or with an id that is no longer listed, the view's selection is cleared.
void LinksTab::selectInList() {
  const auto row = model_.selection() ? listModel_->rowOf(*model_.selection()) : std::nullopt;
  auto* selection = list_->selectionModel();
  if (!row) {
    if (selection->hasSelection()) selection->clearSelection();
    return;
  }
  const QModelIndex index = listModel_->index(*row);
  // Leaves a row that is already both selected and current untouched, which avoids needless
  // signals and scrolling.
  if (selection->isSelected(index) && selection->currentIndex() == index) return;
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void LinksTab::showRowMenu(const QPoint& at) {
  const auto row = list_->indexAt(at);
  if (!row.isValid()) return;
  // The id is read before the menu opens, because exec runs its own event loop and the store may
  // change meanwhile. If a link is added above row 2 while the menu is up, row 2 is another link,
  // but the id still names the one clicked.
  const std::int64_t id = *listModel_->idAt(row.row());
  QMenu menu(this);
  QAction* open = menu.addAction(q(localized("開く")));
  QAction* remove = menu.addAction(q(localized("削除")));
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
  const auto& links = model_.store().links();
  const auto found = std::find_if(links.begin(), links.end(), [id](const LinkStore::Link& l) { return l.id == id; });
  // The link can be gone by the time the menu closes; then there is nothing to open or delete.
  if (found == links.end()) return;
  // A dismissed menu returns null, which matches neither action, so only the form is refreshed.
  if (chosen == open) {
    const auto copy = *found;
    model_.open(copy);
  } else if (chosen == remove) {
    model_.deleteLink(id);
  }
  refreshForm();
}

void LinksTab::showMCPSheet() {
  // One sheet at a time: sheet_ stays set until the dialog is destroyed, and a second request is
  // ignored until then.
  if (sheet_ != nullptr) return;
  sheet_ = new QDialog(this);
  sheet_->setObjectName("linksMCPSheet");
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setFixedWidth(480);
  auto* layout = new QVBoxLayout(sheet_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(18);
  layout->addWidget(page::label(q(localized("リンクのMCP接続")), page::Size::headline, page::Tone::primary, sheet_));
  layout->addWidget(new DictionaryMCPSettings(settings_, true, bridge_, mcpHelperPath_, copyText_, sheet_));
  auto* row = new QHBoxLayout();
  row->addStretch();
  auto* close = new QPushButton(q(localized("閉じる")), sheet_);
  close->setObjectName("closeMCPSheet");
  row->addWidget(close);
  layout->addLayout(row);
  connect(close, &QPushButton::clicked, sheet_, &QDialog::reject);
  // Closing deletes the dialog because of WA_DeleteOnClose; resetting the pointer keeps mcpSheet()
  // from returning a deleted dialog and lets the sheet be opened again.
  connect(sheet_, &QObject::destroyed, this, [this] { sheet_ = nullptr; });
  // open() shows the sheet as window-modal and returns at once, so the tab keeps handling store
  // changes behind it.
  sheet_->open();
}

// storeChanged comes before syncList: it needs the old rows to update the draft, and syncList
// overwrites them. It does nothing when no change is pending, while syncList always runs.
void LinksTab::refresh() {
  refreshSettings();
  storeChanged();
  // Also a selection set on the model alone.
  syncList();
  refreshForm();
}

// Writes settings and shortcut state to the widgets with refreshing_ set, so that setChecked does
// not count as a click. The picker and the toggle are locked while the shortcuts are busy.
void LinksTab::refreshSettings() {
  refreshing_ = true;
  const auto action = settings_.linkVoiceAction();
  for (int i = 0; i < actionPicker_->count(); ++i) {
    if (actionPicker_->itemData(i).toString().toStdString() == rawValue(action)) actionPicker_->setCurrentIndex(i);
  }
  browserToggle_->setChecked(settings_.browserVoiceLinksEnabled());
  actionPicker_->setEnabled(!shortcuts_.isBusy());
  browserToggle_->setEnabled(!shortcuts_.isBusy());
  actionCaption_->setText(q(localized(action == LinkVoiceAction::open
                                          ? "Chrome/Chromium・Firefoxでは新規タブに開き、それ以外では既定のブラウザを使います。"
                                          : "録音を始めた入力欄にURLを入力します。Enterは押しません。")));
  const auto& linkShortcut = shortcuts_.assignments().linkLaunch;
  shortcutValue_->setText(linkShortcut ? q(shortcutDisplayLabel(*linkShortcut)) : q(localized("未設定")));
  mcpOnLabel_->setVisible(settings_.linkMCPEnabled());
  refreshing_ = false;
}

// Writes a field only if its text differs from the model. setText moves the cursor to the end and
// clears the undo history, so rewriting equal text after a keystroke or a store change would
// disturb someone typing in the middle of a name.
void LinksTab::refreshForm() {
  const auto* selected = model_.selectedLink();
  editForm_->setVisible(selected != nullptr);
  const auto& draft = model_.draft();
  if (nameField_->text().toStdString() != draft.name) nameField_->setText(q(draft.name));
  if (aliasesField_->text().toStdString() != draft.aliases) aliasesField_->setText(q(draft.aliases));
  if (urlField_->text().toStdString() != draft.url) urlField_->setText(q(draft.url));
  saveButton_->setEnabled(model_.canSaveEdit());
  if (newNameField_->text().toStdString() != model_.newName) newNameField_->setText(q(model_.newName));
  if (newURLField_->text().toStdString() != model_.newURL) newURLField_->setText(q(model_.newURL));
  addButton_->setEnabled(model_.canAdd());
  const auto& notice = model_.setAsideNotice();
  setAsideLabel_->setText(notice ? q(*notice) : QString());
  setAsideLabel_->setVisible(notice.has_value());
  const auto& message = model_.message();
  messageLabel_->setText(message ? q(*message) : QString());
  messageLabel_->setVisible(message.has_value());
}

void LinksTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The store holds a single handler, so the tab claims it again on each show in case another user
  // of the store has replaced it. The refresh below then syncs the list even if no change was
  // announced to this tab.
  takeStoreChanges();
  model_.appear();
  refresh();
}

void LinksTab::hideEvent(QHideEvent* event) {
  model_.disappear();
  QWidget::hideEvent(event);
}

}  // namespace koravo
