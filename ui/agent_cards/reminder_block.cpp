/*
 * Lays out a reminder's preview on a rounded box: the open circle at the leading side, then the
 * title above a bell and the due time. Everything is set in the constructor and nothing reacts to
 * a tap here. The outer layout holds the box alone, and the box's own layout holds the rest, so
 * the parts are children of the box and not of the block.
 */
#include "ui/agent_cards/reminder_block.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace koravo {

namespace {

// An open circle of 18 points, one point below the top of its place.
class EmptyCircle : public QWidget {
 public:
  explicit EmptyCircle(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // One point higher than wide: the extra point is the gap above the circle.
    setFixedSize(18, 19);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double kLine = 1.5;
    QPen pen(AgentCardPalette::secondary(), kLine, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path moves in by half the line, 0.75 on each side. It
    // is 16.5 across, and the outer edge of the stroke fills the 18 points exactly.
    painter.drawEllipse(QRectF(0, 1, 18, 18).adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2));
  }
};

}  // namespace

ReminderBlock::ReminderBlock(const std::string& title, const std::optional<std::string>& due, QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box_ = new RoundedBox(10, AgentCardPalette::fill(), this);
  // Maximum keeps the box from growing past its content's width; the height-for-width flag says
  // that its height follows from the width, as the title may wrap.
  QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  box_->setSizePolicy(policy);
  outer->addWidget(box_, 0, Qt::AlignLeading | Qt::AlignTop);

  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(10);
  circle_ = new EmptyCircle(box_);
  // At the top, so that the circle stays beside the title's first line when the title takes
  // several.
  row->addWidget(circle_, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(3);
  title_ = new CardText(14, QFont::Medium, AgentCardPalette::text(), 0, box_);
  title_->setText(QString::fromStdString(title));
  lines->addWidget(title_);
  auto* when = new QHBoxLayout;
  when->setSpacing(4);
  bell_ = new LucideIcon(Icon::bell, 11, box_);
  bell_->setForeground(AgentCardPalette::secondary());
  // Only an absent due time is replaced: an empty one is shown as it is.
  due_ = new CardText(11, QFont::Normal, AgentCardPalette::secondary(), 1, box_);
  due_->setText(QString::fromStdString(due ? *due : localized("日時なし")));
  when->addWidget(bell_, 0, Qt::AlignVCenter);
  when->addWidget(due_, 1, Qt::AlignVCenter);
  lines->addLayout(when);
  row->addLayout(lines, 1);
}

}  // namespace koravo
