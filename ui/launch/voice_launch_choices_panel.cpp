/*
 * Builds a frameless card once and refills its rows on each show(), handing the user's choice back
 * through two callbacks. A click on a row passes that row's id to onSelect, and the close button
 * calls the stored onCancel_; neither hides the panel, which is left to a call of hide(). show()
 * has to fill the rows, fix the list's height, let the window take its size and only then place
 * it, since each step measures the one before. The compositing fallback gets the rounded outline
 * again on every show and resize, so the cut matches the card that paintEvent() draws.
 */
#include "ui/launch/voice_launch_choices_panel.h"

#include "KoravoCore/i18n/strings.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace koravo {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr QColor kSecondary(255, 255, 255, 153);
// Distance of the panel's bottom edge from the bottom of the screen's work area.
constexpr int kBottomOffset = 96;
// Used both for the painted card and for the region in cardShape(); with two different values the
// cut and the drawing would part at the corners.
constexpr double kCornerRadius = 20;

// One candidate: the name over its detail, the whole row one button.
class ChoiceRow : public QAbstractButton {
 public:
  ChoiceRow(const VoiceLaunchController::Choice& choice, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(q(choice.name));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(3);
    auto* name = new QLabel(q(choice.name), this);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    name->setObjectName("name");
    auto* detail = new QLabel(q(choice.detail), this);
    detail->setObjectName("detail");
    QFont caption = detail->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    detail->setFont(caption);
    detail->setWordWrap(true);
    // At most two lines of detail.
    detail->setMaximumHeight(QFontMetrics(caption).lineSpacing() * 2);
    QPalette p = detail->palette();
    p.setColor(QPalette::WindowText, kSecondary);
    detail->setPalette(p);
    // The labels cover most of the row, so they let the mouse through to the button beneath. Plain
    // text keeps a name that contains markup characters from being read as rich text.
    for (QLabel* l : {name, detail}) {
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      l->setTextFormat(Qt::PlainText);
      layout->addWidget(l);
    }
  }

  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  // A row at rest draws nothing and the card shows through. Under the mouse it gets white at 26 of
  // 255 (about 10 %), while pressed 46 (about 18 %).
  void paintEvent(QPaintEvent*) override {
    if (!underMouse() && !isDown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 46 : 26));
    painter.drawRoundedRect(rect(), 8, 8);
  }
};

}  // namespace

VoiceLaunchChoices::VoiceLaunchChoices(DesktopCompositing& compositing, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint),
      fallback_(compositing) {
  fallback_.chooseVisual(*this);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFixedWidth(kWidth);
  QPalette palette = this->palette();
  // Child widgets inherit this palette, rows added later included, so only the dimmer labels set a
  // colour of their own.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, Qt::white);
  // QScrollArea fills its content widget with the Window colour, so a transparent one is what lets
  // the card show behind the rows.
  palette.setColor(QPalette::Window, Qt::transparent);
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  // The window follows the layout's size hint, so it grows and shrinks with the list height set in
  // show().
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout;
  title_ = new QLabel(q(localized("候補を選んでください")), this);
  QFont headline = title_->font();
  headline.setBold(true);
  headline.setPointSizeF(headline.pointSizeF() * 1.1);
  title_->setFont(headline);
  header->addWidget(title_);
  header->addStretch();
  close_ = new QToolButton(this);
  close_->setText(QStringLiteral("✕"));
  close_->setAccessibleName(q(localized("キャンセル")));
  close_->setToolTip(close_->accessibleName());
  close_->setAutoRaise(true);
  close_->setFixedSize(24, 24);
  close_->setFocusPolicy(Qt::NoFocus);
  header->addWidget(close_);
  column->addLayout(header);

  list_ = new QScrollArea(this);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->viewport()->setAutoFillBackground(false);
  // Created without a parent because setWidget() makes the scroll area its owner. Its layout is
  // installed before that call, as QScrollArea requires.
  rowsHost_ = new QWidget;
  rowsHost_->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(rowsHost_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(4);
  list_->setWidget(rowsHost_);
  // The 32 is the column's left and right margin of 16 each, which leaves 368 of the 400 for the
  // rows; change them together.
  list_->setFixedWidth(kWidth - 32);
  column->addWidget(list_);

  // Only a text: the panel has no timer or key handler of its own, so changing the 20 here changes
  // no timeout.
  footer_ = new QLabel(q(localized("Escでキャンセルできます。20秒後に自動で閉じます。")), this);
  QFont caption = footer_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  footer_->setFont(caption);
  footer_->setWordWrap(true);
  QPalette fp = footer_->palette();
  fp.setColor(QPalette::WindowText, kSecondary);
  footer_->setPalette(fp);
  column->addWidget(footer_);

  // onCancel_ is read at the moment of the click, so this single connection serves whichever
  // callback the latest show() stored.
  connect(close_, &QToolButton::clicked, this, [this] {
    if (onCancel_) onCancel_();
  });
}

void VoiceLaunchChoices::show(const std::vector<VoiceLaunchController::Choice>& choices,
                              std::function<void(std::string)> onSelect, std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  // takeAt() only detaches a layout item; the old row would stay a child of rowsHost_ unless it is
  // deleted too.
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& choice : choices) {
    auto* row = new ChoiceRow(choice, rowsHost_);
    // Each connection holds its own copies of the callback and the id, so `choices` need not
    // outlive this call.
    connect(row, &QAbstractButton::clicked, this, [onSelect, id = choice.id] {
      if (onSelect) onSelect(id);
    });
    rowsLayout_->addWidget(row);
  }
  rowsHost_->adjustSize();
  const int content = rowsLayout_->sizeHint().height();
  // Short lists are shown whole, long ones scroll. If rows were 50 high with gaps of 4, three
  // would need 158 and fit, while five would need 266 and be held to 230. With no choices the
  // height is 0 and only header and footer remain.
  list_->setFixedHeight(std::min(content, kListMaxHeight));
  adjustSize();
  placeOnScreen();
  // The three-argument show() hides the inherited one, so the base has to be named.
  QWidget::show();
  raise();
}

void VoiceLaunchChoices::hide() { QWidget::hide(); }

// The attribute acts on Qt's own mouse handling, the window flag on the window system, which then
// passes clicks to whatever lies below. Visibility is read before the flag changes, because
// afterwards it would always be false.
void VoiceLaunchChoices::setAcceptsMouse(bool accepts) {
  setAttribute(Qt::WA_TransparentForMouseEvents, !accepts);
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowTransparentForInput, !accepts);
  if (visible) QWidget::show();  // changing a window flag hides the window
}

// Reads the layout, so the order is that of the choices. The next show() deletes these widgets, so
// the pointers must not be kept past it.
QList<QWidget*> VoiceLaunchChoices::rows() const {
  QList<QWidget*> out;
  for (int i = 0; i < rowsLayout_->count(); ++i) {
    if (QWidget* w = rowsLayout_->itemAt(i)->widget()) out.push_back(w);
  }
  return out;
}

QRegion VoiceLaunchChoices::cardShape() const {
  return CompositingFallback::roundedRegion(QRectF(rect()), kCornerRadius);
}

void VoiceLaunchChoices::showEvent(QShowEvent* event) {
  // Before the window maps; a compositor may have come or gone since the last show.
  fallback_.check();
  fallback_.apply(*this, cardShape());
  QWidget::showEvent(event);
}

void VoiceLaunchChoices::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The card's height follows its rows.
  fallback_.apply(*this, cardShape());
}

void VoiceLaunchChoices::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  fallback_.paintBackdrop(painter, cardShape());
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  // 0.74 * 255 is 188.7, which the cast cuts to an alpha of 188.
  painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(0.74 * 255)));
}

// Centres the panel at the bottom of the primary screen's work area and needs its final size. For
// a work area of 1920 x 1040 at the origin and a panel of 400 x 300, x is 959 - 200 = 759 and y is
// 1039 - 96 - 300 = 643. Without a screen the panel stays where it is.
void VoiceLaunchChoices::placeOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  move(area.center().x() - width() / 2, area.bottom() - kBottomOffset - height());
}

}  // namespace koravo
