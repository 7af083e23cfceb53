/*
 * Lays out and paints plain text in one colour, with an optional line limit and an ellipsis.
 * Height for a width, shown lines, truncation and painting all go through layoutAt(), so they
 * agree for the same width. No layout is cached; each query makes a new one. Setters that affect
 * the size call updateGeometry so that the parent layout measures again, while the opacity only
 * needs a repaint.
 */
#include "ui/agent_cards/card_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace koravo {

QFont cardFont(double pointSize, QFont::Weight weight) {
  double dpi = 96;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
  QFont font = QGuiApplication::font();
  // Makes pointSize a size in logical pixels on any screen: at 96 dpi, 13 becomes 9.75 points,
  // which is 13 pixels again. Without a screen 96 is assumed.
  font.setPointSizeF(pointSize * 72.0 / dpi);
  font.setWeight(weight);
  return font;
}

CardText::CardText(double pointSize, QFont::Weight weight, QColor colour, int maxLines, QWidget* parent)
    : QWidget(parent), colour_(std::move(colour)), maxLines_(maxLines) {
  setFont(cardFont(pointSize, weight));
  setAttribute(Qt::WA_TranslucentBackground);
  applySizePolicy();
}

void CardText::applySizePolicy() {
  // A fixed vertical policy would cap a wrapping text at the height of its unwrapped line.
  QSizePolicy policy(QSizePolicy::Preferred, maxLines_ == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
  policy.setHeightForWidth(maxLines_ != 1);
  setSizePolicy(policy);
}

void CardText::setText(const QString& text) {
  text_ = text;
  setAccessibleName(text_);
  updateGeometry();
  update();
}

void CardText::setLineSpacing(double extra) {
  lineSpacing_ = extra;
  updateGeometry();
  update();
}

void CardText::setMaxLines(int lines) {
  maxLines_ = lines;
  applySizePolicy();
  updateGeometry();
  update();
}

void CardText::setTextOpacity(double opacity) {
  opacity_ = opacity;
  update();
}

// Returns the lines to draw at a width, at least one even for an empty text. A maxLines_ of 1
// gives a single elided line, 0 or less sets no limit.
CardText::Layout CardText::layoutAt(int width) const {
  const QFontMetricsF metrics(font());
  const double available = std::max(1, width);
  Layout laid;
  if (maxLines_ == 1) {
    QString flat = text_;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = metrics.elidedText(flat, Qt::ElideRight, available);
    // Compared with the flattened text, so that a replaced line break alone does not count as
    // truncation.
    laid.truncated = shown != flat;
    laid.lines.push_back(shown);
    return laid;
  }
  QString laidText = text_;
  // QTextLayout breaks lines at LineSeparator, not at a newline. One character replaces one, so
  // positions stay the same.
  laidText.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(laidText, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Must come before textLength() is read, as the width decides where the line ends.
    line.setLineWidth(available);
    ranges.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  // With a limit of 4 and 6 laid lines, the first three keep their ranges, and the fourth takes
  // all text from its start on before it is elided.
  const bool cut = maxLines_ > 0 && ranges.size() > static_cast<std::size_t>(maxLines_);
  const std::size_t count = cut ? static_cast<std::size_t>(maxLines_) : ranges.size();
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = cut && i + 1 == count;
    QString line = last ? laidText.mid(ranges[i].first) : laidText.mid(ranges[i].first, ranges[i].second);
    line.replace(QChar::LineSeparator, QLatin1Char(' '));
    line = line.trimmed();
    // The rest of the text is cut at the last line's end, so the ellipsis always shows.
    if (last) line = metrics.elidedText(line + QStringLiteral("…"), Qt::ElideRight, available);
    laid.lines.push_back(line);
  }
  if (laid.lines.isEmpty()) laid.lines.push_back(QString());
  laid.truncated = cut;
  return laid;
}

int CardText::heightForLines(qsizetype lines) const {
  const QFontMetricsF metrics(font());
  const double n = static_cast<double>(std::max<qsizetype>(1, lines));
  // n lines have n - 1 gaps: three lines at 16 with 2 extra need 3 * 16 + 2 * 2 = 52.
  return static_cast<int>(std::ceil(n * metrics.lineSpacing() + (n - 1) * lineSpacing_));
}

int CardText::naturalWidth() const {
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(paragraph));
  }
  // The extra 1 leaves room for rounding, so that a text given its natural width is not wrapped or
  // elided.
  return static_cast<int>(std::ceil(widest)) + 1;
}

int CardText::heightForWidth(int width) const { return heightForLines(layoutAt(width).lines.size()); }

QSize CardText::sizeHint() const {
  const int width = naturalWidth();
  return {width, maxLines_ == 1 ? heightForLines(1) : heightForWidth(width)};
}

QSize CardText::minimumSizeHint() const {
  const QFontMetricsF metrics(font());
  const int ellipsis = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…"))));
  // The text may shrink to its ellipsis, or to its own width if that is smaller.
  return {std::min(naturalWidth(), ellipsis), heightForLines(1)};
}

QStringList CardText::shownLines(int width) const { return layoutAt(width).lines; }

bool CardText::isTruncated(int width) const { return layoutAt(width).truncated; }

void CardText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(opacity_);
  painter.setFont(font());
  painter.setPen(colour_);
  const QFontMetricsF metrics(font());
  // drawText places the baseline, so the first line starts one ascent down. The step below matches
  // heightForLines.
  double y = metrics.ascent();
  for (const QString& line : layoutAt(width()).lines) {
    painter.drawText(QPointF(0, y), line);
    y += metrics.lineSpacing() + lineSpacing_;
  }
}

}  // namespace koravo
