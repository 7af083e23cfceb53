#include "ui/history/history_row.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "ui/history/history_style.h"
#include "ui/icons/icon_image.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace koravo {

namespace {

using namespace history_style;

std::string reason(const std::string& note) { return sharedReasonLocalizer().localize(note); }

// Every row draws the same few icons: each is rendered from its SVG once.
QIcon rowIcon(Icon icon, const QColor& tint) {
  static QHash<QString, QIcon> cache;
  const QString key = QString::number(static_cast<int>(icon)) + tint.name(QColor::HexArgb);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, templateIcon(icon, 14, tint));
  return *it;
}

void putOnClipboard(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(qs(text));
}

// A text of the row limited to `lines` lines of its font (0: no limit), selectable with the mouse.
QLabel* textBlock(const QString& text, const QFont& font, const QColor& colour, int lines, QWidget* parent) {
  QLabel* block = label(text, font, colour, parent);
  block->setWordWrap(true);
  block->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A policy set after the wrap drops the label's height-for-width: the row would take the height of the label's
  // guess at a width (a body text two lines high, a detail one) instead of what the text needs at the row's width.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  block->setSizePolicy(policy);
  // Its minimum size hint is laid out for a narrow width too; one line is the least a text needs.
  block->setMinimumHeight(QFontMetrics(font).height());
  if (lines > 0) block->setMaximumHeight(QFontMetrics(font).lineSpacing() * lines + 2);
  return block;
}

}  // namespace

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

std::vector<HistoryRow::Detail> HistoryRow::details(const HistoryEntry& entry) {
  using Kind = HistoryEntry::Kind;
  std::vector<Detail> out;
  switch (entry.kind) {
    case Kind::dictation:
    case Kind::cancelled:
      if (!entry.heard.empty() && entry.heard != entry.text) out.push_back({localized("聞き取り"), entry.heard});
      break;
    case Kind::edit:
      out.push_back({localized("指示"), entry.heard});
      if (entry.original) out.push_back({localized("元の文"), *entry.original});
      break;
    case Kind::failed:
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

const std::string& HistoryRow::copySource(const HistoryEntry& entry) {
  return entry.text.empty() ? entry.heard : entry.text;
}

HistoryRow::HistoryRow(HistoryEntry entry, std::string timeText, Scheduler& scheduler, Actions actions, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), scheduler_(scheduler), actions_(std::move(actions)) {
  using Kind = HistoryEntry::Kind;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(12);

  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  row->addLayout(left, 1);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  QFont timeFont = caption(*this);
  timeFont.setStyleHint(QFont::Monospace);
  timeFont.setFamily(QStringLiteral("monospace"));
  QLabel* time = label(qs(timeText), timeFont, secondary(*this), this);
  time->setObjectName("time");
  header->addWidget(time);
  if (entry_.app) {
    QLabel* app = label(qs(*entry_.app), caption(*this), secondary(*this), this);
    app->setObjectName("app");
    header->addWidget(app);
  }
  if (const auto text = badge(entry_)) {
    auto* tag = new Rounded<QLabel>(quaternary(*this), 7, this);
    tag->setText(qs(*text));
    tag->setTextFormat(Qt::PlainText);
    tag->setFont(caption(*this));
    QPalette tagPalette = tag->palette();
    tagPalette.setColor(QPalette::WindowText, secondary(*this));
    tag->setPalette(tagPalette);
    tag->setObjectName("badge");
    tag->setContentsMargins(6, 1, 6, 1);
    header->addWidget(tag);
  }
  header->addStretch(1);
  left->addLayout(header);

  if (!entry_.text.empty()) {
    const bool muted = entry_.kind == Kind::cancelled || entry_.kind == Kind::failed;
    QLabel* text = textBlock(qs(entry_.text), font(), muted ? secondary(*this) : palette().color(QPalette::WindowText), 6, this);
    text->setObjectName("text");
    left->addWidget(text);
  }

  if (entry_.kind == Kind::failed && entry_.original) {
    const bool insertion = entry_.stage == HistoryEntry::Stage::insertion;
    QLabel* stage = label(qs(localized(insertion ? "入力欄への反映" : "文章の編集")), caption(*this, QFont::Medium),
                          palette().color(QPalette::WindowText), this);
    stage->setObjectName("failureStage");
    left->addWidget(stage);
    auto* link = new QPushButton(qs(localized("編集設定を確認")), this);
    link->setObjectName("editSettings");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; text-align: left; }"));
    connect(link, &QPushButton::clicked, this, [this] {
      if (actions_.openEditSettings) actions_.openEditSettings();
    });
    left->addWidget(link, 0, Qt::AlignLeft);
  }

  const int detailLines = entry_.kind == Kind::failed ? 0 : 3;
  for (const Detail& detail : details(entry_)) {
    const QColor labelColour = tertiary(*this);
    const QColor valueColour = secondary(*this);
    QLabel* line = textBlock({}, callout(*this), valueColour, detailLines, this);
    line->setTextFormat(Qt::RichText);
    line->setText(QStringLiteral("<span style=\"color:%1\">%2&nbsp;&nbsp;</span><span style=\"color:%3\">%4</span>")
                      .arg(labelColour.name(QColor::HexArgb), qs(detail.label).toHtmlEscaped(),
                           valueColour.name(QColor::HexArgb), qs(detail.value).toHtmlEscaped().replace('\n', "<br>")));
    line->setObjectName("detail");
    line->setProperty("detailLabel", qs(detail.label));
    line->setProperty("detailValue", qs(detail.value));
    left->addWidget(line);
  }

  auto* buttons = new QWidget(this);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(2);
  auto makeButton = [&](const char* name, const std::function<void()>& action) {
    auto* button = new QToolButton(buttons);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(26, 26);
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [action] {
      if (action) action();
    });
    buttonRow->addWidget(button);
    return button;
  };
  retranscribe_ = makeButton("retranscribe", actions_.onRetranscribe);
  if (entry_.hasAudio) play_ = makeButton("play", actions_.onPlay);
  copy_ = makeButton("copy", [this] { copyText(); });
  delete_ = makeButton("delete", actions_.onDelete);
  buttonsOpacity_ = new QGraphicsOpacityEffect(buttons);
  buttons->setGraphicsEffect(buttonsOpacity_);
  row->addWidget(buttons, 0, Qt::AlignTop);
  refreshButtons();
}

void HistoryRow::setState(bool isPlaying, bool canRetranscribe, std::optional<std::string> audioUnavailable) {
  isPlaying_ = isPlaying;
  canRetranscribe_ = canRetranscribe;
  audioUnavailable_ = std::move(audioUnavailable);
  refreshButtons();
}

bool HistoryRow::retranscribeDisabled() const { return !canRetranscribe_ || audioUnavailable_.has_value(); }

double HistoryRow::buttonOpacity() const { return buttonsOpacity_->opacity(); }

void HistoryRow::refreshButtons() {
  const QColor tint = secondary(*this);
  const QString retranscribeTitle = qs(localized("再書き起こし"));
  retranscribe_->setIcon(rowIcon(Icon::type, tint));
  retranscribe_->setEnabled(!retranscribeDisabled());
  retranscribe_->setAccessibleName(retranscribeTitle);
  retranscribe_->setToolTip(audioUnavailable_ ? qs(*audioUnavailable_)
                            : canRetranscribe_ ? retranscribeTitle
                                               : qs(localized("音声処理中")));
  if (play_) {
    const QString title = qs(localized(isPlaying_ ? "止める" : "音声を聞く"));
    play_->setIcon(rowIcon(isPlaying_ ? Icon::square : Icon::play, tint));
    play_->setToolTip(title);
    play_->setAccessibleName(title);
  }
  const QString copyTitle = qs(localized("文をコピー"));
  copy_->setIcon(rowIcon(copied_ ? Icon::check : Icon::copy, tint));
  copy_->setToolTip(copyTitle);
  copy_->setAccessibleName(copyTitle);
  copy_->setEnabled(!copySource(entry_).empty());
  const QString deleteTitle = qs(localized("この記録を消す"));
  delete_->setIcon(rowIcon(Icon::trash2, tint));
  delete_->setToolTip(deleteTitle);
  delete_->setAccessibleName(deleteTitle);
  buttonsOpacity_->setOpacity(hovering_ || isPlaying_ ? 1.0 : 0.5);
}

void HistoryRow::copyText() {
  putOnClipboard(copySource(entry_));
  copied_ = true;
  refreshButtons();
  QPointer<HistoryRow> self(this);
  scheduler_.schedule(kCopiedFor, [self] {
    if (!self) return;
    self->copied_ = false;
    self->refreshButtons();
  });
}

QMenu* HistoryRow::makeContextMenu() {
  auto* menu = new QMenu(this);
  menu->setToolTipsVisible(true);
  QAction* retranscribe = menu->addAction(qs(localized("再書き起こし")), this, [this] {
    if (actions_.onRetranscribe) actions_.onRetranscribe();
  });
  retranscribe->setEnabled(!retranscribeDisabled());
  retranscribe->setToolTip(audioUnavailable_ ? qs(*audioUnavailable_) : qs(localized("保存音声をもう一度書き起こす")));
  menu->addSeparator();
  QAction* copy = menu->addAction(qs(localized("文をコピー")), this, [this] { copyText(); });
  copy->setEnabled(!copySource(entry_).empty());
  if (entry_.original) {
    menu->addAction(qs(localized("元の文をコピー")), this, [this] { putOnClipboard(*entry_.original); });
  }
  if (!entry_.heard.empty() && entry_.heard != entry_.text) {
    menu->addAction(qs(localized("聞き取った言葉をコピー")), this, [this] { putOnClipboard(entry_.heard); });
  }
  menu->addSeparator();
  menu->addAction(qs(localized("この記録を消す")), this, [this] {
    if (actions_.onDelete) actions_.onDelete();
  });
  return menu;
}

void HistoryRow::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  refreshButtons();
  QWidget::enterEvent(event);
}

void HistoryRow::leaveEvent(QEvent* event) {
  hovering_ = false;
  refreshButtons();
  QWidget::leaveEvent(event);
}

void HistoryRow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = makeContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace koravo
