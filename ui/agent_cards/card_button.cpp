/*
 * Draws a button from a list of measured parts, without child widgets or a layout. parts() picks
 * icon, key hint and text in the order the kind calls for, and both sizeHint and paintEvent walk
 * that list, so the requested width and the drawn positions agree. For this to hold, the side
 * padding (12 for primary, 8 for secondary) and kSpacing must be the same in both.
 */
#include "ui/agent_cards/card_button.h"

#include "ui/agent_cards/card_text.h"
#include "ui/icons/icon_image.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace koravo {

namespace {

constexpr double kIconSize = 12;
constexpr double kSpacing = 5;
constexpr double kKeycapPaddingX = 4;
constexpr double kKeycapPaddingY = 1;
constexpr double kKeycapRadius = 4;

}  // namespace

CardButton::CardButton(Kind kind, std::optional<Icon> icon, QString keyHint, const QString& text, QColor colour,
                       QColor keycapStroke, QWidget* parent)
    : QAbstractButton(parent),
      kind_(kind),
      icon_(icon),
      keyHint_(std::move(keyHint)),
      colour_(colour),
      keycapStroke_(keycapStroke) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  // A click does not move the keyboard focus to the button.
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(text);
}

QFont CardButton::textFont() const { return cardFont(12, kind_ == Kind::primary ? QFont::DemiBold : QFont::Normal); }

QFont CardButton::hintFont() const {
  // The rounded design has no system face here; the plain face at the same size and weight stands in.
  return cardFont(kind_ == Kind::primary ? 11 : 10, QFont::DemiBold);
}

// The key hint follows the icon in a secondary button and precedes it in a primary one. The text
// part is added even when empty, so the list has at least one entry, and sizeHint can subtract one
// to count the gaps.
QList<CardButton::Part> CardButton::parts() const {
  QList<Part> out;
  const double hintWidth = QFontMetricsF(hintFont()).horizontalAdvance(keyHint_);
  if (kind_ == Kind::secondary) {
    if (icon_) out << Part{Part::What::icon, kIconSize};
    // The width includes the keycap's padding, so paintEvent can use it as the full box.
    if (!keyHint_.isEmpty()) out << Part{Part::What::keycap, hintWidth + 2 * kKeycapPaddingX};
  } else {
    if (!keyHint_.isEmpty()) out << Part{Part::What::hint, hintWidth};
    if (icon_) out << Part{Part::What::icon, kIconSize};
  }
  out << Part{Part::What::text, QFontMetricsF(textFont()).horizontalAdvance(text())};
  return out;
}

// A secondary button with an icon and a text 40 wide asks for 2 * 8 + 12 + 40 + 5 = 73.
QSize CardButton::sizeHint() const {
  double width = 2.0 * (kind_ == Kind::primary ? 12 : 8);
  const auto all = parts();
  for (const Part& part : all) width += part.width;
  width += kSpacing * static_cast<double>(all.size() - 1);
  return {static_cast<int>(std::ceil(width)), kHeight};
}

void CardButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
  const QRectF bounds(rect());
  QColor ink = colour_;
  if (kind_ == Kind::primary) {
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, isDown() ? QColor(225, 225, 225) : QColor(Qt::white));
    ink = Qt::black;
  } else if (isDown()) {
    // Pressing raises the ink's alpha by 0.25, capped at 1, the top of setAlphaF's range: 0.5
    // becomes 0.75, 0.9 becomes 1. The keycap's outline keeps its own colour.
    ink.setAlphaF(std::min(1.0F, ink.alphaF() + 0.25F));
  }
  double x = kind_ == Kind::primary ? 12 : 8;
  const double mid = bounds.height() / 2;
  for (const Part& part : parts()) {
    switch (part.what) {
      case Part::What::icon: {
        // icon_ has a value here, because parts() adds an icon part only then.
        const QImage image = templateImage(*icon_, kIconSize, ink, devicePixelRatioF());
        painter.drawImage(QRectF(x, mid - kIconSize / 2, kIconSize, kIconSize), image);
        break;
      }
      case Part::What::keycap: {
        const QFontMetricsF metrics(hintFont());
        const double h = metrics.height() + 2 * kKeycapPaddingY;
        const QRectF cap(x, mid - h / 2, part.width, h);
        painter.setPen(QPen(keycapStroke_, 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so that the outline stays within the cap's rectangle.
        painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), kKeycapRadius, kKeycapRadius);
        painter.setFont(hintFont());
        painter.setPen(ink);
        painter.drawText(cap, Qt::AlignCenter, keyHint_);
        break;
      }
      case Part::What::hint:
        painter.setFont(hintFont());
        painter.setPen(ink);
        // The extra 1 leaves room for rounding at the last glyph; x still advances by part.width
        // alone.
        painter.drawText(QRectF(x, 0, part.width + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, keyHint_);
        break;
      case Part::What::text:
        painter.setFont(textFont());
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, part.width + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        break;
    }
    x += part.width + kSpacing;
  }
}

}  // namespace koravo
