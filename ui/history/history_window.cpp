#include "ui/history/history_window.h"

#include "KoravoCore/history/history_store.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/history/history_player.h"
#include "app/history/shared_history_store.h"
#include "app/history/speech_recognition_access.h"
#include "ui/history/history_retranscription_sheet.h"
#include "ui/history/history_row.h"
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
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace koravo {

using namespace history_style;

namespace {

std::string withArgument(std::string text, const std::string& argument) {
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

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

void HistoryWindow::placeWholeOnScreen() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The window manager's title bar and borders are not known before the window is mapped: leave room
  // for them, so that the frame too lies on the screen.
  constexpr int kFrameAllowance = 48;
  const QRect area = screen->availableGeometry();
  const int width = std::max(minimumWidth(), std::min(this->width(), area.width() - kFrameAllowance));
  const int height = std::max(minimumHeight(), std::min(this->height(), area.height() - kFrameAllowance));
  resize(width, height);
  const int x = area.left() + (area.width() - width) / 2;
  const int y = area.top() + kFrameAllowance / 2 + (area.height() - kFrameAllowance - height) / 2;
  move(x, y);
}

std::string HistoryWindow::displayCalendarLocale() {
  return currentDisplayLanguage() == DisplayLanguage::English ? "en_US" : "ja_JP";
}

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
  stack_->addWidget(centredPanel(stack_, emptyTitle_, emptyDescription_, Icon::history));
  emptyTitle_->setText(qs(localized("履歴はまだありません")));
  // The shortcut shown is fixed; it does not follow the user's own.
  emptyDescription_->setText(
      qs(withArgument(localized("%@ を押して話すと、ここに残る"), modifierKeyDisplayName(keycode::rightOption))));
  stack_->addWidget(centredPanel(stack_, noResultsTitle_, unusedDescription, Icon::search));
  unusedDescription->setText(qs(localized("スペルを確認するか、別の言葉で検索してください。")));

  scroll_ = new QScrollArea(stack_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget(scroll_);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(16, 4, 16, 16);
  listLayout_->setSpacing(6);
  listLayout_->addStretch(1);
  scroll_->setWidget(list_);
  stack_->addWidget(scroll_);
  column->addWidget(stack_, 1);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value >= scroll_->verticalScrollBar()->maximum() - scroll_->viewport()->height()) showMoreRows();
  });

  connect(&services_.store, &SharedHistoryStore::entriesChanged, this, &HistoryWindow::entriesChanged);
  connect(player_.get(), &HistoryPlayer::playingIDChanged, this, &HistoryWindow::refreshRowStates);
  connect(&services_.access, &SpeechRecognitionAccess::ownerChanged, this, &HistoryWindow::refreshRowStates);
  rebuild();
}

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

std::vector<HistoryRow*> HistoryWindow::rows() const {
  const QList<HistoryRow*> found = list_->findChildren<HistoryRow*>(Qt::FindChildrenRecursively);
  return {found.begin(), found.end()};
}

QStringList HistoryWindow::sectionTitles() const {
  QStringList titles;
  for (QLabel* title : list_->findChildren<QLabel*>(QStringLiteral("sectionTitle"))) titles << title->text();
  return titles;
}

void HistoryWindow::entriesChanged() {
  // The entry being re-transcribed left the store: its run is cancelled, the sheet stays.
  if (selectedEntry_) {
    const auto& entries = services_.store.entries();
    const bool present = std::any_of(entries.begin(), entries.end(), [&](const HistoryEntry& e) { return e.id == selectedEntry_->id; });
    if (!present) retranscription_->cancel();
  }
  rebuild();
}

void HistoryWindow::rebuild() {
  const std::size_t made = rows().size();
  const int position = scroll_->verticalScrollBar()->value();
  const auto& entries = services_.store.entries();
  const WallTime now = services_.retranscription.scheduler.wallNow();
  sections_ = historyDaySections(entries, query_, calendar_, now);
  clearAll_->setEnabled(!entries.empty());

  while (listLayout_->count() > 1) {
    QLayoutItem* item = listLayout_->takeAt(0);
    delete item->widget();
    delete item;
  }
  nextSection_ = 0;
  nextEntry_ = 0;
  currentSection_ = nullptr;

  if (entries.empty()) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (sections_.empty()) {
    noResultsTitle_->setText(qs(withArgument(localized("「%@」に一致する結果はありません"), query_)));
    stack_->setCurrentIndex(1);
    return;
  }
  stack_->setCurrentIndex(2);
  // A list that changed under the user keeps as many rows and the scroll position it had.
  do {
    showMoreRows();
  } while (rows().size() < made && nextSection_ < sections_.size());
  scroll_->verticalScrollBar()->setValue(position);
}

void HistoryWindow::showMoreRows() {
  int added = 0;
  while (added < kPageSize && nextSection_ < sections_.size()) {
    const HistoryDaySection& section = sections_[nextSection_];
    if (nextEntry_ == 0) {
      QLabel* title = label(qs(section.title), caption(*this, QFont::DemiBold), secondary(*this), list_);
      title->setObjectName("sectionTitle");
      title->setContentsMargins(4, 10, 0, 0);
      listLayout_->insertWidget(listLayout_->count() - 1, title);
      auto* frame = new Rounded<QFrame>(palette().color(QPalette::Base), 8, list_);
      frame->setObjectName("section");
      currentSection_ = new QVBoxLayout(frame);
      currentSection_->setContentsMargins(4, 4, 4, 4);
      // The inset list's rows stand apart: the rows' own padding alone runs one row's last line into the next header.
      currentSection_->setSpacing(6);
      listLayout_->insertWidget(listLayout_->count() - 1, frame);
    }
    const HistoryEntry& entry = section.entries[nextEntry_];
    const Uuid id = entry.id;
    HistoryRow::Actions actions;
    actions.onPlay = [this, id] { player_->toggle(id, services_.store.store()); };
    actions.onRetranscribe = [this, entry] { retranscribe(entry); };
    // The row goes away with the list it deletes from, so the delete runs after its click returns.
    actions.onDelete = [this, id] {
      QMetaObject::invokeMethod(this, [this, id] { services_.store.store().remove(id); }, Qt::QueuedConnection);
    };
    actions.openEditSettings = services_.openEditSettings;
    auto* row = new HistoryRow(entry, calendar_.timeText(entry.date), services_.retranscription.scheduler,
                               std::move(actions), list_);
    currentSection_->addWidget(row);
    ++added;
    if (++nextEntry_ == section.entries.size()) {
      ++nextSection_;
      nextEntry_ = 0;
    }
  }
  if (added > 0) refreshRowStates();
}

void HistoryWindow::refreshRowStates() {
  const WallTime now = services_.retranscription.scheduler.wallNow();
  const bool canRetranscribe = !services_.access.owner().has_value();
  const std::optional<Uuid>& playing = player_->playingID();
  for (HistoryRow* row : rows()) {
    std::optional<std::string> unavailable;
    try {
      services_.store.store().audioURL(row->entry().id, now);
    } catch (const HistoryStore::AudioUnavailable& error) {
      unavailable = error.description(currentDisplayLanguage());
    }
    row->setState(playing && *playing == row->entry().id, canRetranscribe, std::move(unavailable));
  }
}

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
    if (sheet_ == sheet) selectedEntry_.reset();
  });
  sheet_ = sheet;
  sheet->open();
}

void HistoryWindow::askToClearAll() {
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
    grid->addItem(new QSpacerItem(std::max(360, titleWidth + 160), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
    if (button != clear) return;
    player_->stop();
    services_.store.store().clear();
  });
  confirmation_ = box;
  box->open();
}

void HistoryWindow::closeSheet() {
  if (sheet_) sheet_->close();
  selectedEntry_.reset();
}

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
