/*
 * Measures and paints one history entry as a list row without creating a widget. A single routine,
 * layOut, decides where everything goes: layout() runs it to report height and hit boxes, and
 * paint() runs it again at the painted width, so the two agree while entry, style and width stay
 * the same. The texts and buttons come from badge(), details(), failureStage() and buttons(),
 * which read the entry and the state handed in. layOut repeats some of their conditions, so a part
 * added on one side must be added on the other.
 */
#include "ui/history/history_row.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "ui/history/history_style.h"
#include "ui/icons/icon_image.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWidget>

#include <cmath>
#include <memory>

namespace koravo {

namespace {

using namespace history_style;

// The inset list: its margins, the section's padding, the row's own margins and the spacing of its stacks.
constexpr int kInset = 16;
constexpr int kSectionPadding = 4;
constexpr int kRowMargin = 8;
// 16 + 4 + 8 = 28. layOut keeps the same distance free on the right, so in a row 600 wide the
// content runs from x 28 to 572.
constexpr int kTextLeft = kInset + kSectionPadding + kRowMargin;
// Above and below a row's content: its own margin, with half the space between two rows of a section.
constexpr int kRowPadding = 7;
constexpr int kColumnSpacing = 12;
constexpr int kStackSpacing = 4;
constexpr int kHeaderSpacing = 6;
constexpr int kButtonSize = 26;
constexpr int kButtonSpacing = 2;
constexpr int kIconSize = 14;
constexpr double kSectionRadius = 8;

std::string reason(const std::string& note) { return sharedReasonLocalizer().localize(note); }

// Every row draws the same few icons: each is rendered from its SVG once.
QIcon rowIcon(Icon icon, const QColor& tint) {
  static QHash<QString, QIcon> cache;
  // The name of the tint starts with '#', which keeps the icon's number apart from the colour
  // digits. The size is not in the key because every icon here is rendered at kIconSize; a second
  // size would have to be added to it.
  const QString key = QString::number(static_cast<int>(icon)) + tint.name(QColor::HexArgb);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, templateIcon(icon, kIconSize, tint));
  return *it;
}

// QTextLayout does not break a line at '\n' but does at a line separator. The swap is one
// character for one, so lengths taken from the result are valid positions in the text laid out.
QString plain(const std::string& text) {
  QString out = qs(text);
  out.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return out;
}

// A text wrapped as a word-wrapping label wraps it, at most `lines` lines (0: no limit), laid out from its
// top left at 0, 0: the row's selectable labels then take the same lines.
struct TextBlock {
  TextBlock(const QString& text, const QFont& font) : layout(text, font) {
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
  }
  // Makes lines one at a time and stacks them from y 0, stopping at the limit or when the text
  // runs out. Text past the limit gets no line, so it is simply not drawn; no ellipsis is added.
  // Returns the height used, in whole pixels.
  int lay(int width, int lines) {
    layout.beginLayout();
    qreal y = 0;
    for (int made = 0; lines == 0 || made < lines; ++made) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    // Rounded up so that a fractional line height never cuts the last line, and at least one line
    // of the font high even when the lines add up to less.
    return std::max(static_cast<int>(std::ceil(y)), QFontMetrics(layout.font()).height());
  }
  QTextLayout layout;
};

// The row's parts laid out at one width: the geometry and the texts to draw there.
struct Laid {
  HistoryRow::Geometry geometry;
  std::unique_ptr<TextBlock> text;
  // Runs parallel to geometry.details: block i is drawn at rectangle i, so both must be appended
  // to together.
  std::vector<std::unique_ptr<TextBlock>> details;
  QString app;
};

// Fills `laid` from top to bottom: the buttons at the right, then the header line, the text, the
// failure lines and the details in the column left of them. `laid` must be freshly made, because
// buttons and details are appended and parts the entry lacks keep their null rectangles.
void layOut(const HistoryEntry& entry, const std::string& timeText, const HistoryRow::Style& style, int width, Laid& laid) {
  using Kind = HistoryEntry::Kind;
  using Button = HistoryRow::Button;
  HistoryRow::Geometry& g = laid.geometry;
  std::vector<Button> buttons{Button::retranscribe};
  if (entry.hasAudio) buttons.push_back(Button::play);
  buttons.push_back(Button::copy);
  buttons.push_back(Button::remove);
  const int right = width - kTextLeft;
  // Each button brings a gap except the last: four buttons take 4 * 28 - 2 = 110, three without
  // audio take 82.
  const int buttonsWidth = static_cast<int>(buttons.size()) * (kButtonSize + kButtonSpacing) - kButtonSpacing;
  int x = right - buttonsWidth;
  for (Button button : buttons) {
    g.buttons.emplace_back(button, QRect(x, kRowPadding, kButtonSize, kButtonSize));
    x += kButtonSize + kButtonSpacing;
  }
  // With four buttons in a row 600 wide this is 572 - 110 - 12 - 28 = 422. The floor of 40 keeps
  // the wrapping width positive in a very narrow list.
  const int textWidth = std::max(40, right - buttonsWidth - kColumnSpacing - kTextLeft);
  const int textRight = kTextLeft + textWidth;

  // The header line, centred on its tallest part.
  const QFontMetrics captionMetrics(style.caption);
  const int badgeHeight = captionMetrics.height() + 2;
  const std::optional<std::string> badge = HistoryRow::badge(entry);
  // The height depends on whether there is a badge but not on the time text or the application's
  // name, so callers that need only the height may pass an empty time.
  const int headerHeight = badge ? std::max(badgeHeight, captionMetrics.height()) : captionMetrics.height();
  int y = kRowPadding;
  // Gives a rectangle at x 0, centred vertically in the header; each part is then moved to its own
  // x, since its width decides where the next one starts.
  const auto centred = [&](int w, int h) { return QRect(0, y + (headerHeight - h) / 2, w, h); };
  x = kTextLeft;
  g.time = centred(QFontMetrics(style.time).horizontalAdvance(qs(timeText)), QFontMetrics(style.time).height());
  g.time.moveLeft(x);
  // QRect::right() is the last pixel inside the rectangle, hence the + 1 before the gap. The cap
  // at textRight keeps the width left for the next part from going below zero.
  x = std::min(textRight, g.time.right() + 1 + kHeaderSpacing);
  if (entry.app) {
    // The name is the one header part that is shortened. The elided string is kept so that paint
    // draws exactly what was measured here.
    laid.app = captionMetrics.elidedText(qs(*entry.app), Qt::ElideRight, std::max(0, textRight - x));
    g.app = centred(captionMetrics.horizontalAdvance(laid.app), captionMetrics.height());
    g.app.moveLeft(x);
    x = std::min(textRight, g.app.right() + 1 + kHeaderSpacing);
  }
  if (badge) {
    // The 12 extra pixels leave 6 on each side of the label, which paint centres in the capsule.
    g.badge = centred(captionMetrics.horizontalAdvance(qs(*badge)) + 12, badgeHeight);
    g.badge.moveLeft(x);
  }
  y += headerHeight + kStackSpacing;

  if (!entry.text.empty()) {
    laid.text = std::make_unique<TextBlock>(plain(entry.text), style.body);
    const int h = laid.text->lay(textWidth, 6);
    g.text = QRect(kTextLeft, y, textWidth, h);
    y += h + kStackSpacing;
  }
  // The same condition as in failureStage(): paint draws these two lines when that returns a text,
  // and needs the rectangles set here.
  if (entry.kind == Kind::failed && entry.original) {
    const QFontMetrics stageMetrics(style.stage);
    g.stage = QRect(kTextLeft, y, textWidth, stageMetrics.height());
    y += g.stage.height() + kStackSpacing;
    const QFontMetrics linkMetrics(style.body);
    g.link = QRect(kTextLeft, y, linkMetrics.horizontalAdvance(qs(localized("編集設定を確認"))), linkMetrics.height());
    y += g.link.height() + kStackSpacing;
  }
  // 0 means no limit: the instruction and the reason of a failure are shown in full, while other
  // entries get at most three lines per detail.
  const int detailLines = entry.kind == Kind::failed ? 0 : 3;
  for (const HistoryRow::Detail& detail : HistoryRow::details(entry)) {
    auto block = std::make_unique<TextBlock>(plain(detail.label) + QStringLiteral("  ") + plain(detail.value), style.callout);
    QTextLayout::FormatRange label;
    label.start = 0;
    // The two spaces between label and value count as label. A label of 2 characters covers
    // positions 0 to 3, and the value's range starts at 4.
    label.length = static_cast<int>(plain(detail.label).size() + 2);
    label.format.setForeground(style.tertiary);
    QTextLayout::FormatRange value;
    value.start = label.length;
    value.length = static_cast<int>(plain(detail.value).size());
    value.format.setForeground(style.secondary);
    // The colours live in the layout itself, so paint draws label and value in one call and the
    // painter's pen does not matter for them.
    block->layout.setFormats({label, value});
    const int h = block->lay(textWidth, detailLines);
    g.details.emplace_back(kTextLeft, y, textWidth, h);
    laid.details.push_back(std::move(block));
    y += h + kStackSpacing;
  }
  // Every part added the spacing after itself, the header included, so there is always exactly one
  // too many to take back.
  y -= kStackSpacing;
  // Never lower than the buttons with their padding: 7 + 26 + 7 = 40, even for an entry that has
  // only a header line.
  g.height = std::max(y, kRowPadding + kButtonSize) + kRowPadding;
  g.section = QRect(kInset, 0, width - 2 * kInset, g.height);
}

}  // namespace

// Reads the fonts and colours from the list once; the result is a snapshot and has to be taken
// again when the list's font or palette changes.
HistoryRow::Style HistoryRow::Style::of(const QWidget& list) {
  Style style;
  style.body = list.font();
  style.caption = history_style::caption(list);
  style.time = style.caption;
  style.time.setStyleHint(QFont::Monospace);
  style.time.setFamily(QStringLiteral("monospace"));
  style.callout = history_style::callout(list);
  style.stage = history_style::caption(list, QFont::Medium);
  style.title = history_style::caption(list, QFont::DemiBold);
  style.primary = list.palette().color(QPalette::WindowText);
  style.secondary = history_style::secondary(list);
  style.tertiary = history_style::tertiary(list);
  style.quaternary = history_style::quaternary(list);
  style.link = list.palette().color(QPalette::Link);
  style.section = list.palette().color(QPalette::Base);
  return style;
}

// Uniting with a null rectangle returns the other one unchanged, so parts the row lacks do not
// stretch the result to the row's origin.
QRect HistoryRow::Geometry::texts() const {
  QRect all = time | app | badge | text | stage | link;
  for (const QRect& detail : details) all |= detail;
  return all;
}

HistoryRow::HistoryRow(HistoryEntry entry, std::string timeText) : HistoryRow(std::move(entry), std::move(timeText), State()) {}

HistoryRow::HistoryRow(HistoryEntry entry, std::string timeText, State state)
    : entry_(std::move(entry)), timeText_(std::move(timeText)), state_(std::move(state)) {}

// A note becomes the label only for dictations and agent entries; a failure's note is shown by
// details() as the reason instead.
std::optional<std::string> HistoryRow::badge(const HistoryEntry& entry) {
  using Kind = HistoryEntry::Kind;
  switch (entry.kind) {
    case Kind::dictation:
      if (entry.note) return reason(*entry.note);
      return std::nullopt;
    case Kind::edit: return localized("書き換え");
    case Kind::cancelled: return localized("Esc で捨てた");
    case Kind::failed: return localized("失敗");
    case Kind::undone: return localized("取り消し");
    case Kind::agent: return entry.note ? reason(*entry.note) : std::string("agent");
  }
  return std::nullopt;
}

// The order here is the order on screen. A dictation or cancelled entry lists the heard words only
// when they differ from the text, so the same sentence is not shown twice.
std::vector<HistoryRow::Detail> HistoryRow::details(const HistoryEntry& entry) {
  using Kind = HistoryEntry::Kind;
  std::vector<Detail> out;
  switch (entry.kind) {
    case Kind::dictation:
    case Kind::cancelled:
      if (!entry.heard.empty() && entry.heard != entry.text) out.push_back({localized("聞き取り"), entry.heard});
      break;
    case Kind::edit:
      // Added even when the instruction is empty, unlike the heard words of the other kinds.
      out.push_back({localized("指示"), entry.heard});
      if (entry.original) out.push_back({localized("元の文"), *entry.original});
      break;
    case Kind::failed:
      // With an original the failure was an edit, so the heard words are labelled as the
      // instruction; without one they are labelled as what was heard.
      if (!entry.heard.empty()) out.push_back({localized(entry.original ? "指示" : "聞き取り"), entry.heard});
      if (entry.note) out.push_back({localized("理由"), reason(*entry.note)});
      break;
    case Kind::undone:
      if (entry.original) out.push_back({localized("取り消した文"), *entry.original});
      break;
    case Kind::agent:
      if (!entry.heard.empty()) out.push_back({localized("頼んだこと"), entry.heard});
      break;
  }
  return out;
}

// Returns a reference into `entry`, valid only as long as the entry is. The result is empty when
// both texts are, which is what turns the copy commands off.
const std::string& HistoryRow::copySource(const HistoryEntry& entry) {
  return entry.text.empty() ? entry.heard : entry.text;
}

void HistoryRow::putOnClipboard(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(qs(text));
}

// Any stage other than insertion is reported as a failure of editing the text. Without an original
// there is no stage line, and layOut reserves no room for one.
std::optional<std::string> HistoryRow::failureStage() const {
  if (entry_.kind != HistoryEntry::Kind::failed || !entry_.original) return std::nullopt;
  return localized(entry_.stage == HistoryEntry::Stage::insertion ? "入力欄への反映" : "文章の編集");
}

bool HistoryRow::retranscribeDisabled() const { return !state_.canRetranscribe || state_.audioUnavailable.has_value(); }

// Built anew from the current state on each call. The play button is present under the same test
// as in layOut, so each face finds its box.
std::vector<HistoryRow::ButtonFace> HistoryRow::buttons() const {
  std::vector<ButtonFace> out;
  const std::string retranscribeTitle = localized("再書き起こし");
  // Missing audio wins over a busy recognizer in the tooltip, because waiting would not help
  // there. The accessible name stays the plain title in either case.
  out.push_back({Button::retranscribe, Icon::type, retranscribeTitle,
                 state_.audioUnavailable   ? *state_.audioUnavailable
                 : state_.canRetranscribe ? retranscribeTitle
                                          : localized("音声処理中"),
                 !retranscribeDisabled()});
  if (entry_.hasAudio) {
    const std::string title = localized(state_.isPlaying ? "止める" : "音声を聞く");
    out.push_back({Button::play, state_.isPlaying ? Icon::square : Icon::play, title, title, true});
  }
  const std::string copyTitle = localized("文をコピー");
  out.push_back({Button::copy, state_.copied ? Icon::check : Icon::copy, copyTitle, copyTitle, !copySource(entry_).empty()});
  const std::string deleteTitle = localized("この記録を消す");
  out.push_back({Button::remove, Icon::trash2, deleteTitle, deleteTitle, true});
  return out;
}

// Gives nothing for a button the row does not show, such as play on an entry without saved audio.
std::optional<HistoryRow::ButtonFace> HistoryRow::button(Button button) const {
  for (ButtonFace& face : buttons()) {
    if (face.button == button) return face;
  }
  return std::nullopt;
}

double HistoryRow::buttonOpacity() const { return state_.hovering || state_.isPlaying ? 1.0 : 0.5; }

// Nothing in the menu refers back to this row or to `actions`: callbacks and strings are copied
// into the commands, so the menu may stay open after both are gone.
QMenu* HistoryRow::makeContextMenu(const Actions& actions, QWidget* parent) const {
  auto* menu = new QMenu(parent);
  menu->setToolTipsVisible(true);
  // An action left unset makes its command do nothing instead of throwing on an empty
  // std::function.
  const auto run = [](const std::function<void()>& action) {
    return [action] {
      if (action) action();
    };
  };
  QAction* retranscribe = menu->addAction(qs(localized("再書き起こし")), menu, run(actions.onRetranscribe));
  retranscribe->setEnabled(!retranscribeDisabled());
  retranscribe->setToolTip(state_.audioUnavailable ? qs(*state_.audioUnavailable) : qs(localized("保存音声をもう一度書き起こす")));
  menu->addSeparator();
  QAction* copy = menu->addAction(qs(localized("文をコピー")), menu, run(actions.onCopy));
  copy->setEnabled(!copySource(entry_).empty());
  // These two copies go straight to the clipboard; only the main copy command runs a callback, so
  // only that one can lead to the row's copied state.
  if (entry_.original) {
    menu->addAction(qs(localized("元の文をコピー")), menu, [original = *entry_.original] { putOnClipboard(original); });
  }
  if (!entry_.heard.empty() && entry_.heard != entry_.text) {
    menu->addAction(qs(localized("聞き取った言葉をコピー")), menu, [heard = entry_.heard] { putOnClipboard(heard); });
  }
  menu->addSeparator();
  menu->addAction(qs(localized("この記録を消す")), menu, run(actions.onDelete));
  return menu;
}

// Runs the full layout, text wrapping included, and keeps just the rectangles, so it is worth
// caching the height where many rows are measured.
HistoryRow::Geometry HistoryRow::layout(const HistoryEntry& entry, const std::string& timeText, const Style& style, int width) {
  Laid laid;
  layOut(entry, timeText, style, width, laid);
  return std::move(laid.geometry);
}

void HistoryRow::paint(QPainter& painter, const QRect& rect, const Style& style, bool first, bool last, bool textsAbove) const {
  using Kind = HistoryEntry::Kind;
  Laid laid;
  layOut(entry_, timeText_, style, rect.width(), laid);
  const Geometry& g = laid.geometry;
  painter.save();
  // From here on drawing uses the row's own coordinates, the ones layOut works in.
  painter.translate(rect.topLeft());
  painter.setRenderHint(QPainter::Antialiasing);
  {
    // One rounded fill for the whole day: a row rounds only the corners of the section's ends.
    painter.save();
    const QRect section = g.section;
    painter.setClipRect(section);
    QPainterPath path;
    // An end that is not the section's is pushed 20 pixels past the clip, more than the radius of
    // 8, so its rounded corners fall outside and neighbouring rows join with straight edges.
    path.addRoundedRect(QRectF(section.adjusted(0, first ? 0 : -20, 0, last ? 0 : 20)), kSectionRadius, kSectionRadius);
    painter.fillPath(path, style.section);
    painter.restore();
  }

  painter.setFont(style.time);
  painter.setPen(style.secondary);
  painter.drawText(g.time, Qt::AlignLeft | Qt::AlignVCenter, qs(timeText_));
  painter.setFont(style.caption);
  if (entry_.app) painter.drawText(g.app, Qt::AlignLeft | Qt::AlignVCenter, laid.app);
  if (const auto text = badge()) {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(g.badge), 7, 7);
    painter.fillPath(capsule, style.quaternary);
    painter.drawText(g.badge, Qt::AlignCenter, qs(*text));
  }
  // Skipped when the labels lie over the row, otherwise the text would be drawn twice. The time,
  // badge, stage and link are still painted here.
  if (laid.text && !textsAbove) {
    const bool muted = entry_.kind == Kind::cancelled || entry_.kind == Kind::failed;
    painter.setPen(muted ? style.secondary : style.primary);
    laid.text->layout.draw(&painter, g.text.topLeft());
  }
  if (const auto stage = failureStage()) {
    painter.setFont(style.stage);
    painter.setPen(style.primary);
    painter.drawText(g.stage, Qt::AlignLeft | Qt::AlignVCenter, qs(*stage));
    painter.setFont(style.body);
    painter.setPen(style.link);
    painter.drawText(g.link, Qt::AlignLeft | Qt::AlignVCenter, qs(localized("編集設定を確認")));
  }
  if (!textsAbove) {
    for (std::size_t i = 0; i < laid.details.size(); ++i) laid.details[i]->layout.draw(&painter, g.details[i].topLeft());
  }

  for (const ButtonFace& face : buttons()) {
    // Faces and boxes are matched by button and not by position, so the two lists need not share
    // an order.
    for (const auto& [button, box] : g.buttons) {
      if (button != face.button) continue;
      // A button that is off is drawn fainter, as a disabled tool button is.
      painter.setOpacity(buttonOpacity() * (face.enabled ? 1.0 : 0.4));
      // For a box at x 0 the centre is 12, so the icon covers 6 to 19 and leaves 6 pixels on both
      // sides.
      const QRect icon(box.center() - QPoint(kIconSize / 2 - 1, kIconSize / 2 - 1), QSize(kIconSize, kIconSize));
      rowIcon(face.icon, style.secondary).paint(&painter, icon, Qt::AlignCenter, face.enabled ? QIcon::Normal : QIcon::Disabled);
    }
  }
  painter.restore();
}

}  // namespace koravo
