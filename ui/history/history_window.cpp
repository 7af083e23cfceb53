/*
 * Shows the history under a search field and a clear button, on one of three stacked pages: no
 * history, no results, or the list. `rebuild` reads the store, groups what matches the query into
 * days, hands these to the model and picks the page; it runs after a change of the store or the
 * query. What changes more often (hover, playing, copied) stays out of the model: `rowFor` reads
 * it when a row is needed, so a repaint is enough to show it. The buttons and the context menu end
 * in the same methods for copying, deleting and re-transcribing.
 */
#include "ui/history/history_window.h"

#include "KoravoCore/history/history_store.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/history/history_player.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "ui/history/history_list_model.h"
#include "ui/history/history_retranscription_sheet.h"
#include "ui/history/history_row.h"
#include "ui/history/history_row_delegate.h"
#include "ui/history/history_style.h"
#include "ui/icons/icon_image.h"
#include "ui/icons/lucide_icon.h"
#include "ui/support/close_keys.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace koravo {

using namespace history_style;

namespace {

// Fills the first "%@" only and returns a text without one unchanged. With the argument "abc",
// "「%@」に" becomes "「abc」に"; the inserted argument is not searched again, so a query that itself
// holds "%@" stays as typed.
std::string withArgument(std::string text, const std::string& argument) {
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

// Hands the two labels back through `title` and `description`, still empty, for the caller to
// fill; the panel owns them. The equal stretches above and below keep the column in the vertical
// middle.
QWidget* centredPanel(QWidget* parent, QLabel*& title, QLabel*& description, std::optional<Icon> icon) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->addStretch(1);
  if (icon) {
    auto* image = new LucideIcon(*icon, 28, panel);
    image->setForeground(secondary(*panel));
    column->addWidget(image, 0, Qt::AlignHCenter);
  }
  title = label({}, scaled(*panel, 4, QFont::DemiBold), panel->palette().color(QPalette::WindowText), panel);
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  column->addWidget(title);
  description = label({}, callout(*panel), secondary(*panel), panel);
  description->setAlignment(Qt::AlignHCenter);
  description->setWordWrap(true);
  column->addWidget(description);
  column->addStretch(1);
  return panel;
}

}  // namespace

void HistoryWindow::showEvent(QShowEvent* event) {
  // Placed once, before the first map: later the user's own position and size stand.
  if (!placed_) {
    placed_ = true;
    placeWholeOnScreen();
  }
  QWidget::showEvent(event);
}

// Centres the window on the screen under the pointer, else on the primary one; with no screen at
// all it changes nothing. On a free area of 1920 by 1080 from (0, 0), a window of 560 by 640 goes
// to x = 680 and y = 24 + (1080 - 48 - 640) / 2 = 220.
void HistoryWindow::placeWholeOnScreen() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The window manager's title bar and borders are not known before the window is mapped: leave room
  // for them, so that the frame too lies on the screen.
  constexpr int kFrameAllowance = 48;
  const QRect area = screen->availableGeometry();
  // The window shrinks to fit but not below its minimum size, which wins over the screen: an area
  // 400 wide allows 352, and a minimum of 460 then makes it 460.
  const int width = std::max(minimumWidth(), std::min(this->width(), area.width() - kFrameAllowance));
  const int height = std::max(minimumHeight(), std::min(this->height(), area.height() - kFrameAllowance));
  resize(width, height);
  const int x = area.left() + (area.width() - width) / 2;
  const int y = area.top() + kFrameAllowance / 2 + (area.height() - kFrameAllowance - height) / 2;
  move(x, y);
}

// The calendar's locale when the services name none; display languages other than English get the
// Japanese one.
std::string HistoryWindow::displayCalendarLocale() {
  return currentDisplayLanguage() == DisplayLanguage::English ? "en_US" : "ja_JP";
}

// The later initialisers read `services_`, because the parameter has been moved from by then; the
// member must stay declared before those that use it. The signals are connected and `rebuild` is
// called last, since it needs the pages, the model and the clear button to exist.
HistoryWindow::HistoryWindow(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      player_(std::make_unique<HistoryPlayer>()),
      retranscription_(std::make_unique<HistoryRetranscription>(services_.retranscription, services_.access)),
      calendar_(services_.calendarLocale.empty() ? displayCalendarLocale() : services_.calendarLocale, services_.timeZone) {
  setWindowTitle(qs(localized("履歴")));
  setObjectName("history");
  resize(560, 640);
  setMinimumSize(460, 360);
  closeOnCloseKeys(*this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new QWidget(this);
  auto* bar = new QHBoxLayout(toolbar);
  bar->setContentsMargins(10, 8, 10, 8);
  search_ = new QLineEdit(toolbar);
  search_->setPlaceholderText(qs(localized("履歴を検索")));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text.toStdString()); });
  bar->addWidget(search_, 1);
  clearAll_ = new QToolButton(toolbar);
  clearAll_->setText(qs(localized("すべて消す")));
  clearAll_->setIcon(templateIcon(Icon::trash2, 15));
  clearAll_->setIconSize(QSize(15, 15));
  clearAll_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  clearAll_->setToolTip(qs(localized("履歴と音声をすべて消す")));
  connect(clearAll_, &QToolButton::clicked, this, &HistoryWindow::askToClearAll);
  bar->addWidget(clearAll_);
  column->addWidget(toolbar);

  stack_ = new QStackedWidget(this);
  QLabel* unusedDescription = nullptr;
  // The order in which pages are added is their index: 0 empty, 1 no results, 2 the list.
  // `content` and `rebuild` use these numbers, so all three places must change together.
  stack_->addWidget(centredPanel(stack_, emptyTitle_, emptyDescription_, Icon::history));
  emptyTitle_->setText(qs(localized("履歴はまだありません")));
  // The shortcut shown is fixed; it does not follow the user's own.
  emptyDescription_->setText(
      qs(withArgument(localized("%@ を押して話すと、ここに残る"), modifierKeyDisplayName(keycode::rightOption))));
  // This description is filled once below and needs no member, while the title beside it is kept
  // because `rebuild` writes the query into it.
  stack_->addWidget(centredPanel(stack_, noResultsTitle_, unusedDescription, Icon::search));
  unusedDescription->setText(qs(localized("スペルを確認するか、別の言葉で検索してください。")));

  model_ = new HistoryListModel(this);
  list_ = new QListView(stack_);
  list_->setObjectName("list");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setModel(model_);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->verticalScrollBar()->setSingleStep(20);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Row heights follow the width: the list is laid out again when it is resized.
  list_->setResizeMode(QListView::Adjust);
  // Without tracking, Qt reports moves only while a button is held, and the hovered row would not
  // follow the pointer.
  list_->setMouseTracking(true);
  list_->viewport()->setBackgroundRole(QPalette::Window);
  // The filter sees the viewport's mouse events before the list does, which lets `eventFilter`
  // keep clicks on a row's buttons from it.
  list_->viewport()->installEventFilter(this);
  // Rows move under a pointer that stays where it is when the list scrolls.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!list_->viewport()->underMouse()) return;
    const HistoryEntry* entry = model_->entryAt(list_->indexAt(list_->viewport()->mapFromGlobal(QCursor::pos())));
    hover(entry ? std::optional<Uuid>(entry->id) : std::nullopt);
  });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &HistoryWindow::openContextMenu);
  HistoryRowDelegate::Hooks hooks;
  hooks.rowFor = [this](const HistoryEntry& entry) { return rowFor(entry); };
  hooks.press = [this](const HistoryEntry& entry, HistoryRow::Button button) { press(entry, button); };
  hooks.openEditSettings = services_.openEditSettings;
  delegate_ = new HistoryRowDelegate(*model_, std::move(hooks), list_);
  delegate_->setStyle(HistoryRow::Style::of(*list_));
  list_->setItemDelegate(delegate_);
  stack_->addWidget(list_);
  column->addWidget(stack_, 1);

  // A change of the store alters which rows there are and needs a rebuild; the two signals after
  // it alter only how rows look, so drawing again is enough.
  connect(&services_.store, &SharedHistoryStore::entriesChanged, this, &HistoryWindow::entriesChanged);
  connect(player_.get(), &HistoryPlayer::playingIDChanged, this, &HistoryWindow::refreshRowStates);
  connect(&services_.access, &SpeechRecognitionAccess::ownerChanged, this, &HistoryWindow::refreshRowStates);
  rebuild();
}

// The sheet is deleted here and not left to the parent: the members, among them the
// re-transcription it was given, are destroyed before QWidget deletes its children. It is
// disconnected first so that its `finished` signal cannot call into a window that is going away.
HistoryWindow::~HistoryWindow() {
  player_->stop();
  retranscription_->cancel();
  if (sheet_) sheet_->disconnect(this);
  delete sheet_.data();
}

HistoryRetranscriptionSheet* HistoryWindow::sheet() const { return sheet_.data(); }
QMessageBox* HistoryWindow::clearConfirmation() const { return confirmation_.data(); }

void HistoryWindow::setQuery(const std::string& query) {
  if (query == query_) return;
  // Stored before the field is touched: `setText` emits `textChanged`, which calls this method
  // again, and that inner call then finds the same query and returns. A query set from code thus
  // rebuilds the list once.
  query_ = query;
  if (search_->text().toStdString() != query) search_->setText(qs(query));
  rebuild();
}

HistoryWindow::Content HistoryWindow::content() const {
  switch (stack_->currentIndex()) {
    case 0: return Content::empty;
    case 1: return Content::noResults;
    default: return Content::list;
  }
}

QMenu* HistoryWindow::contextMenu() const { return contextMenu_.data(); }

// Builds the rows anew with their state at this moment, in list order and without the day titles.
std::vector<HistoryRow> HistoryWindow::rows() const {
  std::vector<HistoryRow> out;
  for (int i = 0; i < model_->rowCount(); ++i) {
    if (const auto& entry = model_->row(i).entry) out.push_back(rowFor(*entry));
  }
  return out;
}

QStringList HistoryWindow::sectionTitles() const {
  QStringList titles;
  for (int i = 0; i < model_->rowCount(); ++i) {
    if (model_->row(i).isTitle()) titles << qs(model_->row(i).title);
  }
  return titles;
}

// Gives the row's parts in the viewport's coordinates, and scrolls the list to the row as a side
// effect. Returns nothing for an entry that is not listed, for instance one the search leaves out.
std::optional<HistoryRow::Geometry> HistoryWindow::rowGeometry(const Uuid& id) {
  const QModelIndex index = model_->indexOf(id);
  if (!index.isValid()) return std::nullopt;
  list_->scrollTo(index);
  const QRect rect = list_->visualRect(index);
  const HistoryEntry& entry = *model_->entryAt(index);
  HistoryRow::Geometry geometry = HistoryRow::layout(entry, calendar_.timeText(entry.date), delegate_->style(), rect.width());
  // The layout counts from the row's own corner: in a row at (0, 200), a button at (12, 30) ends
  // up at (12, 230).
  const QPoint at = rect.topLeft();
  for (QRect* part : {&geometry.section, &geometry.time, &geometry.app, &geometry.badge, &geometry.text, &geometry.stage,
                      &geometry.link}) {
    if (!part->isNull()) part->translate(at);
  }
  for (QRect& detail : geometry.details) detail.translate(at);
  for (auto& [button, box] : geometry.buttons) box.translate(at);
  return geometry;
}

void HistoryWindow::entriesChanged() {
  // The entry being re-transcribed left the store: its run is cancelled, the sheet stays.
  if (selectedEntry_) {
    // Looks in the whole store and not in the model, so an entry merely hidden by the search does
    // not cancel its run.
    const auto& entries = services_.store.entries();
    const bool present = std::any_of(entries.begin(), entries.end(), [&](const HistoryEntry& e) { return e.id == selectedEntry_->id; });
    if (!present) retranscription_->cancel();
  }
  rebuild();
}

std::vector<HistoryDaySection> HistoryWindow::daySections() const {
  return historyDaySections(services_.store.entries(), query_, calendar_, services_.retranscription.scheduler.wallNow());
}

void HistoryWindow::rebuild() {
  const auto& entries = services_.store.entries();
  std::vector<HistoryDaySection> sections = daySections();
  // Taken, like the days below, before the sections are moved into the model. Each section must
  // hold at least one entry, as its first one supplies the day.
  const bool noResults = sections.empty();
  std::vector<WallTime> days;
  days.reserve(sections.size());
  for (const HistoryDaySection& section : sections) days.push_back(calendar_.startOfDay(section.entries.front().date));
  model_->setSections(std::move(sections), days);
  clearAll_->setEnabled(!entries.empty());
  // A hovered entry that has left the list is forgotten, so that `hover` does not later compare
  // against a row that is gone.
  if (hovered_ && !model_->indexOf(*hovered_).isValid()) hovered_.reset();

  // The store is asked before the result: an empty store shows the first page whatever the query,
  // and the no-results page appears only when there are entries but none to list.
  if (entries.empty()) {
    stack_->setCurrentIndex(0);
  } else if (noResults) {
    noResultsTitle_->setText(qs(withArgument(localized("「%@」に一致する結果はありません"), query_)));
    stack_->setCurrentIndex(1);
  } else {
    stack_->setCurrentIndex(2);
  }
}

// Joins the stored entry with the window's state of it now. Nothing is cached, so whoever changes
// one of these states must also have the row repainted.
HistoryRow HistoryWindow::rowFor(const HistoryEntry& entry) const {
  HistoryRow::State state;
  const std::optional<Uuid>& playing = player_->playingID();
  state.isPlaying = playing && *playing == entry.id;
  state.canRetranscribe = !services_.access.owner().has_value();
  try {
    // Called only for its exception, whose description becomes the reason shown for missing audio;
    // the result is not used.
    services_.store.store().audioURL(entry.id, services_.retranscription.scheduler.wallNow());
  } catch (const HistoryStore::AudioUnavailable& error) {
    state.audioUnavailable = error.description(currentDisplayLanguage());
  }
  state.hovering = hovered_ && *hovered_ == entry.id;
  state.copied = copied_.contains(entry.id);
  return HistoryRow(entry, calendar_.timeText(entry.date), std::move(state));
}

void HistoryWindow::refreshRowStates() {
  // The rows' states are read as they are drawn: only the rows in view are drawn again.
  list_->viewport()->update();
}

// Does nothing when the entry is not listed, so callers need not check whether it was deleted or
// filtered out.
void HistoryWindow::repaintRow(const Uuid& id) {
  if (const QModelIndex index = model_->indexOf(id); index.isValid()) list_->update(index);
}

void HistoryWindow::press(const HistoryEntry& entry, HistoryRow::Button button) {
  const Uuid id = entry.id;
  switch (button) {
    case HistoryRow::Button::retranscribe: retranscribe(entry); break;
    case HistoryRow::Button::play: player_->toggle(id, services_.store.store()); break;
    case HistoryRow::Button::copy: copy(entry); break;
    case HistoryRow::Button::remove: removeLater(id); break;
  }
}

// The id is captured by value, as the entry it came from may be gone when the call runs. Qt drops
// the queued call if the window is destroyed first.
void HistoryWindow::removeLater(const Uuid& id) {
  // The click or the menu is still being handled by the view of the row it deletes: the delete runs
  // after it returns.
  QMetaObject::invokeMethod(this, [this, id] { services_.store.store().remove(id); }, Qt::QueuedConnection);
}

void HistoryWindow::copy(const HistoryEntry& entry) {
  HistoryRow::putOnClipboard(HistoryRow::copySource(entry));
  const Uuid id = entry.id;
  copied_.insert(id);
  repaintRow(id);
  // The scheduled call may come after the window is gone; the guarded pointer is then null and
  // nothing is touched.
  QPointer<HistoryWindow> self(this);
  services_.retranscription.scheduler.schedule(HistoryRow::kCopiedFor, [self, id] {
    if (!self) return;
    self->copied_.erase(id);
    self->repaintRow(id);
  });
}

void HistoryWindow::openContextMenu(const QPoint& position) {
  const HistoryEntry* found = model_->entryAt(list_->indexAt(position));
  if (found == nullptr) return;
  // A copy, because `popup` returns at once: the menu's actions run later, when a rebuild may have
  // replaced the model's entries.
  const HistoryEntry entry = *found;
  HistoryRow::Actions actions;
  actions.onRetranscribe = [this, entry] { retranscribe(entry); };
  actions.onCopy = [this, entry] { copy(entry); };
  actions.onDelete = [this, id = entry.id] { removeLater(id); };
  if (contextMenu_) contextMenu_->close();
  QMenu* menu = rowFor(entry).makeContextMenu(actions, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  contextMenu_ = menu;
  menu->popup(list_->viewport()->mapToGlobal(position));
}

// Moves the hover from one row to another, closing the old row's labels before opening the new
// ones. The same id again returns at once, so pointer moves within a row cost no repaint. Either
// row may be missing from the list and is then skipped.
void HistoryWindow::hover(const std::optional<Uuid>& id) {
  if (id == hovered_) return;
  const std::optional<Uuid> before = hovered_;
  hovered_ = id;
  // The row under the pointer alone has its texts as selectable labels.
  if (before) {
    if (const QModelIndex index = model_->indexOf(*before); index.isValid()) list_->closePersistentEditor(index);
    repaintRow(*before);
  }
  if (id) {
    if (const QModelIndex index = model_->indexOf(*id); index.isValid()) list_->openPersistentEditor(index);
    repaintRow(*id);
  }
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) {
    // Qt sends the second press of a quick pair as a double click, so it is passed to the delegate
    // like a press. An event the delegate takes ends here; the others go on to the list.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex index = list_->indexAt(mouse->position().toPoint());
      if (index.isValid() && delegate_->mouseEvent(mouse, list_->visualRect(index), index)) return true;
    } else if (event->type() == QEvent::MouseMove) {
      const HistoryEntry* entry = model_->entryAt(list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
      hover(entry ? std::optional<Uuid>(entry->id) : std::nullopt);
    } else if (event->type() == QEvent::Leave) {
      hover(std::nullopt);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Playback and an earlier run end before a new sheet opens. `closeSheet` clears `selectedEntry_`,
// so the entry is set only after it.
void HistoryWindow::retranscribe(const HistoryEntry& entry) {
  player_->stop();
  retranscription_->reset();
  closeSheet();
  selectedEntry_ = entry;
  auto* sheet = new HistoryRetranscriptionSheet(entry, services_.store.store(), *retranscription_, services_.access,
                                                services_.localeIdentifier ? services_.localeIdentifier() : "ja-JP",
                                                services_.speechProvider ? services_.speechProvider() : SpeechProvider::apple,
                                                this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    // Only the current sheet may clear the entry: a late signal from an earlier one must not drop
    // its successor's.
    if (sheet_ == sheet) selectedEntry_.reset();
  });
  sheet_ = sheet;
  sheet->open();
}

void HistoryWindow::askToClearAll() {
  // One question at a time: a second click while the box is open does nothing.
  if (confirmation_) return;
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(qs(localized("履歴をすべて消しますか？")));
  box->setText(qs(localized("履歴をすべて消しますか？")));
  box->setInformativeText(qs(localized("文字と音声が消え、元に戻せません")));
  QPushButton* clear = box->addButton(qs(localized("すべて消す")), QMessageBox::DestructiveRole);
  box->addButton(qs(localized("キャンセル")), QMessageBox::RejectRole);
  // A message box sizes itself to its text alone; the window manager's title bar then cuts the question.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
    // An empty item of no height in a new last row, across all columns, forces the width. A title
    // 250 pixels wide asks for 410; one of 150 would give 310 and gets the least width, 360.
    grid->addItem(new QSpacerItem(std::max(360, titleWidth + 160), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
    // Cancelling or closing the box changes nothing; only the clear button goes on to stop
    // playback and then empty the store.
    if (button != clear) return;
    player_->stop();
    services_.store.store().clear();
  });
  confirmation_ = box;
  box->open();
}

// The entry is also cleared when no sheet is open, so that `entriesChanged` stops looking for it.
void HistoryWindow::closeSheet() {
  if (sheet_) sheet_->close();
  selectedEntry_.reset();
}

// A spontaneous hide comes from the window system, as when the window is minimised; playback and a
// running re-transcription go on then.
void HistoryWindow::hideEvent(QHideEvent* event) {
  // The window going away stops playback and any re-transcription.
  if (!event->spontaneous()) {
    player_->stop();
    retranscription_->cancel();
    closeSheet();
  }
  QWidget::hideEvent(event);
}

}  // namespace koravo
