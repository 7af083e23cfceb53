#include "ui/agent_cards/card_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <cmath>

namespace koravo {

QFont cardFont(double pointSize, QFont::Weight weight) {
  QFont f;
  // Pixel sizes are whole numbers; a half point is kept through the point size at the screen's density.
  if (pointSize == std::round(pointSize)) {
    f.setPixelSize(static_cast<int>(pointSize));
  } else {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    f.setPointSizeF(pointSize * 72.0 / dpi);
  }
  f.setWeight(weight);
  return f;
}

CardText::CardText(double pointSize, QFont::Weight weight, QColor colour, int maxLines, QWidget* parent)
    : QWidget(parent), colour_(colour), maxLines_(maxLines) {
  setFont(cardFont(pointSize, weight));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(maxLines != 1);
  setSizePolicy(policy);
}

void CardText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void CardText::setColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void CardText::setLineSpacing(double extra) {
  lineSpacing_ = extra;
  updateGeometry();
  update();
}

void CardText::setMaxLines(int lines) {
  maxLines_ = lines;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(lines != 1);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

void CardText::setTextOpacity(double opacity) {
  opacity_ = opacity;
  update();
}

int CardText::lineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).height() + lineSpacing_)); }

int CardText::naturalWidth() const {
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const QString& line : text_.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return static_cast<int>(std::ceil(widest)) + 1;
}

CardText::Layout CardText::layoutAt(int width) const {
  Layout result;
  if (text_.isEmpty()) return result;
  const QFontMetricsF metrics(font());
  const double available = std::max(1, width);
  if (maxLines_ == 1) {
    QString single = text_;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString elided = metrics.elidedText(single, Qt::ElideRight, available);
    result.truncated = elided != single;
    result.lines << elided;
    return result;
  }
  QTextLayout layout(text_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(available);
    lines << text_.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  for (QString& line : lines) {
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QChar::LineSeparator)) line.chop(1);
  }
  if (maxLines_ > 0 && lines.size() > maxLines_) {
    const int last = maxLines_ - 1;
    QString rest = lines[last];
    for (int i = last + 1; i < lines.size(); ++i) rest += lines[i];
    lines = lines.mid(0, maxLines_);
    // The cut line ends in an ellipsis even when its own words would fit.
    QString cut = metrics.elidedText(rest + QStringLiteral("\u2026\u2026"), Qt::ElideRight, available);
    if (!cut.endsWith(QChar(0x2026))) cut += QChar(0x2026);
    lines[last] = cut;
    result.truncated = true;
  }
  result.lines = lines;
  return result;
}

QStringList CardText::shownLines(int width) const { return layoutAt(width).lines; }

bool CardText::isTruncated(int width) const { return layoutAt(width).truncated; }

QSize CardText::sizeHint() const {
  const int w = naturalWidth();
  return {w, heightForWidth(w)};
}

QSize CardText::minimumSizeHint() const {
  if (maxLines_ == 1) return {0, lineHeight()};
  return {0, lineHeight()};
}

int CardText::heightForWidth(int width) const {
  const auto lines = static_cast<int>(std::max<qsizetype>(1, layoutAt(width).lines.size()));
  return lines * lineHeight();
}

void CardText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

void CardText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QColor c = colour_;
  c.setAlphaF(static_cast<float>(c.alphaF() * opacity_));
  painter.setPen(c);
  painter.setFont(font());
  const QFontMetricsF metrics(font());
  const int step = lineHeight();
  double y = metrics.ascent() + lineSpacing_ / 2;
  for (const QString& line : layoutAt(width()).lines) {
    painter.drawText(QPointF(0, y), line);
    y += step;
  }
}

}  // namespace koravo
