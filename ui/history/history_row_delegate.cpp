/*
 * Connects the history list's view to HistoryRow: it measures, paints and handles the mouse for
 * entry rows, and draws the day titles between them itself. An index for which the model gives no
 * entry is treated as a title. Rows are not stored; hooks_.rowFor supplies one with its present
 * state whenever it is painted or hit. Only heights are kept, by entry id, and they hold for one
 * style and one width, so whatever changes either of these or an entry's content has to drop them.
 */
#include "ui/history/history_row_delegate.h"

#include "ui/history/history_list_model.h"
#include "ui/history/history_row_texts.h"
#include "ui/history/history_style.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace koravo {

namespace {

constexpr int kTitleLeft = 20;
constexpr int kTitleTop = 10;
// Between a section and the next day's title, and above the first title.
constexpr int kSectionGap = 6;
constexpr int kListTop = 4;
// Added below the last row by sizeHint. The row is painted from the top of its rectangle by its
// own geometry, so this strip stays blank.
constexpr int kListBottom = 16;
// Twice the history's cap.
constexpr std::size_t kKeptHeights = 2000;

bool isTitle(const QModelIndex& index) { return index.data(HistoryListModel::isTitleRole).toBool(); }

}  // namespace

HistoryRowDelegate::HistoryRowDelegate(const HistoryListModel& model, Hooks hooks, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), hooks_(std::move(hooks)) {
  // An entry whose content changed is measured again.
  connect(&model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
    for (int row = first.row(); row <= last.row(); ++row) {
      const QModelIndex index = model_.index(row);
      // The height goes before the signal, so that a view asking for the size in response gets a
      // new measurement.
      if (const HistoryEntry* entry = model_.entryAt(index)) heights_.erase(entry->id);
      emit sizeHintChanged(index);
    }
  });
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { heights_.clear(); });
}

// Heights depend on the fonts, so none survives a new style. No size change is signalled here; the
// view has to be made to lay out again separately.
void HistoryRowDelegate::setStyle(HistoryRow::Style style) {
  style_ = std::move(style);
  heights_.clear();
}

// Prefers the viewport's width to the option's rectangle, which need not hold the final row width
// while sizes are being asked for. Painting uses the rectangle's width, so the two must match for
// the height to fit.
int HistoryRowDelegate::widthOf(const QStyleOptionViewItem& option) {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
  return option.rect.width();
}

// With a title font 14 pixels high the first title takes 4 + 10 + 14 + 6 = 34 and later ones 6 +
// 10 + 14 + 6 = 36. titleRect must use the same top offset.
int HistoryRowDelegate::titleHeight(bool first) const {
  return (first ? kListTop : kSectionGap) + kTitleTop + QFontMetrics(style_.title).height() + kSectionGap;
}

QRect HistoryRowDelegate::titleRect(const QRect& row, bool first) const {
  const int top = row.top() + (first ? kListTop : kSectionGap) + kTitleTop;
  return QRect(row.left() + kTitleLeft, top, row.width() - 2 * kTitleLeft, QFontMetrics(style_.title).height());
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = widthOf(option);
  const HistoryEntry* entry = model_.entryAt(index);
  if (entry == nullptr) return QSize(width, titleHeight(index.row() == 0));
  // Heights stay known for rows a search hides, so that clearing it measures nothing; the entries that
  // left the history are let go now and then.
  if (width != heightsWidth_ || heights_.size() > kKeptHeights) {
    heights_.clear();
    heightsWidth_ = width;
  }
  auto it = heights_.find(entry->id);
  // The time's width does not change the height: the header line is one line high whatever it holds.
  if (it == heights_.end()) it = heights_.emplace(entry->id, HistoryRow::layout(*entry, {}, style_, width).height).first;
  // The bottom margin is added outside the cache because which entry is last can change: a cached
  // 90 gives 106 at the end of the list and 90 elsewhere.
  return QSize(width, it->second + (index.row() + 1 == model_.rowCount() ? kListBottom : 0));
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const HistoryEntry* entry = model_.entryAt(index);
  if (entry == nullptr) {
    painter->save();
    painter->setFont(style_.title);
    painter->setPen(style_.secondary);
    painter->drawText(titleRect(option.rect, index.row() == 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    return;
  }
  // A section starts at the top of the list or under a title, and ends before the next title or at
  // the end of the list; the row rounds its corners by this.
  const bool first = index.row() == 0 || isTitle(index.siblingAtRow(index.row() - 1));
  const bool last = index.row() + 1 >= model_.rowCount() || isTitle(index.siblingAtRow(index.row() + 1));
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // An open persistent editor is the set of labels made by createEditor, which then shows the
  // texts in place of the painting.
  const bool textsAbove = view != nullptr && view->isPersistentEditorOpen(index);
  hooks_.rowFor(*entry).paint(*painter, option.rect, style_, first, last, textsAbove);
}

// Gives no editor for titles or for entries with neither text nor details, as there would be
// nothing to select.
QWidget* HistoryRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  const HistoryEntry* entry = model_.entryAt(index);
  if (entry == nullptr) return nullptr;
  const HistoryRow row = hooks_.rowFor(*entry);
  if (entry->text.empty() && row.details().empty()) return nullptr;
  return new HistoryRowTexts(row, style_, parent);
}

void HistoryRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const HistoryEntry* entry = model_.entryAt(index);
  auto* texts = qobject_cast<HistoryRowTexts*>(editor);
  if (entry == nullptr || texts == nullptr) return;
  editor->setGeometry(option.rect);
  // The editor covers the whole row, so row coordinates are also its own. The empty time is
  // harmless: it moves only header parts, not the text or the details.
  texts->place(HistoryRow::layout(*entry, {}, style_, option.rect.width()));
}

// The 2 pixel gaps between buttons belong to none of them.
std::optional<HistoryRow::Button> HistoryRowDelegate::buttonAt(const HistoryRow::Geometry& geometry, QPoint point) const {
  for (const auto& [button, box] : geometry.buttons) {
    if (box.contains(point)) return button;
  }
  return std::nullopt;
}

// Turns a left press and release on the same button into one hooks_.press call. True means the
// event was used up; false leaves it to the caller, as for clicks on titles or on the row's plain
// area.
bool HistoryRowDelegate::mouseEvent(QMouseEvent* mouse, const QRect& rect, const QModelIndex& index) {
  const HistoryEntry* entry = model_.entryAt(index);
  if (entry == nullptr) return false;
  // Qt sends a double click in place of the second press, so without it the second of two quick
  // clicks would have a release but no press.
  const bool press = mouse->type() == QEvent::MouseButtonPress || mouse->type() == QEvent::MouseButtonDblClick;
  const bool release = mouse->type() == QEvent::MouseButtonRelease;
  if (!press && !release) return false;
  if (mouse->button() != Qt::LeftButton) return false;
  const HistoryRow row = hooks_.rowFor(*entry);
  const HistoryRow::Geometry geometry = row.layout(style_, rect.width());
  const QPoint point = mouse->position().toPoint() - rect.topLeft();
  // A row without the link has a null rectangle here, which contains no point. The press is used
  // up as well, but only the release opens the settings.
  if (geometry.link.contains(point)) {
    if (release && hooks_.openEditSettings) hooks_.openEditSettings();
    return true;
  }
  const std::optional<HistoryRow::Button> button = buttonAt(geometry, point);
  if (!button) {
    pressed_.reset();
    return false;
  }
  if (press) {
    pressed_.emplace(entry->id, *button);
    return true;
  }
  // Compared by entry id, not by row number, as rows can move between the two events. Pressing
  // play and releasing over copy does nothing.
  const bool same = pressed_ && pressed_->first == entry->id && pressed_->second == *button;
  pressed_.reset();
  const std::optional<HistoryRow::ButtonFace> face = row.button(*button);
  // Whether the button is on is decided by the state at release, so one that was turned off after
  // the press does not fire.
  if (same && face && face->enabled && hooks_.press) hooks_.press(*entry, *button);
  return true;
}

// Shows the tooltip of the button under the pointer, also when that button is off, since its text
// may give the reason.
bool HistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  const HistoryEntry* entry = model_.entryAt(index);
  if (entry == nullptr || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const HistoryRow row = hooks_.rowFor(*entry);
  const HistoryRow::Geometry geometry = row.layout(style_, option.rect.width());
  const QPoint point = event->pos() - option.rect.topLeft();
  for (const auto& [button, box] : geometry.buttons) {
    if (!box.contains(point)) continue;
    if (const auto face = row.button(button)) {
      // The box is moved back to viewport coordinates, because QToolTip hides the tip once the
      // pointer leaves this rectangle of the given widget.
      QToolTip::showText(event->globalPos(), history_style::qs(face->toolTip), view->viewport(), box.translated(option.rect.topLeft()));
      return true;
    }
  }
  // Off the buttons, a tip still showing is taken down, and returning true keeps the base class
  // from showing one of its own.
  QToolTip::hideText();
  return true;
}

}  // namespace koravo
