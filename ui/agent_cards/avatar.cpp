/*
 * Paints the first character of a name centred in a filled circle, whose size may be fractional.
 */
#include "ui/agent_cards/avatar.h"

#include "KoravoCore/text/utf8.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"

#include <QPainter>

#include <cmath>

namespace koravo {

Avatar::Avatar(const std::string& name, double size, QWidget* parent)
    : QWidget(parent), initial_(initial(name)), size_(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Rounded up so that a fractional circle is not clipped: size 22.5 gives a widget of 23, and
  // paintEvent() insets the circle by 0.25 on each side.
  const int side = static_cast<int>(std::ceil(size_));
  setFixedSize(side, side);
  setAccessibleName(initial_);
}

QString Avatar::initial(const std::string& name) {
  const std::string bare = text::trimmedBy(name, [](char32_t c) { return c == U'"' || c == U'\'' || c == U' '; });
  // Trimming comes first, so a name written as "anna" with its quotes gives A and not the quote
  // mark.
  return QString::fromStdString(text::graphemePrefix(bare, 1)).toUpper();
}

QSize Avatar::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void Avatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(AgentCardPalette::raised());
  painter.drawEllipse(square);
  // A name made only of quotes and spaces leaves a plain circle.
  if (initial_.isEmpty()) return;
  painter.setFont(cardFont(0.46 * size_, QFont::DemiBold));
  painter.setPen(AgentCardPalette::text());
  painter.drawText(square, Qt::AlignCenter, initial_);
}

}  // namespace koravo
