#include "ui/agent_cards/links_block.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/icons/lucide_icon.h"

namespace koravo {

namespace {

constexpr int kDividerInset = 26;

CardText* lineText(const std::string& value, double size, QFont::Weight weight, const QColor& colour, QWidget* parent) {
  auto* text = new CardText(size, weight, colour, 1, parent);
  text->setText(QString::fromStdString(value));
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  return text;
}

// One link: the whole rectangle takes the pointer; highlighted while the block says it is hovered.
class LinkRowView : public QWidget {
 public:
  LinkRowView(const AgentBlock::LinkRow& link, LinksBlock* block) : QWidget(block), id_(link.id), block_(block) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setObjectName(QString::fromStdString(link.id));
    setAccessibleName(QString::fromStdString(link.name));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(LinksBlock::kHighlightOverhang, 7, LinksBlock::kHighlightOverhang, 7);
    row->setSpacing(10);
    auto* symbol = new LucideIcon(Icon::externalLink, 13, this);
    symbol->setForeground(AgentCardPalette::secondary());
    symbol->setFixedWidth(16);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(lineText(link.name, 12.5, QFont::Medium, AgentCardPalette::text(), this));
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(lineText(link.host, 10.5, QFont::Normal, AgentCardPalette::tertiary(), this));
    if (link.profile) meta->addWidget(lineText(*link.profile, 10.5, QFont::Normal, AgentCardPalette::tertiary(), this));
    meta->addStretch(1);
    lines->addLayout(meta);
    row->addLayout(lines, 1);
  }

 protected:
  void enterEvent(QEnterEvent*) override { block_->hoverEntered(id_); }
  void leaveEvent(QEvent*) override { block_->hoverLeft(id_); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) block_->open(id_);
  }
  void paintEvent(QPaintEvent*) override {
    if (block_->hovered() != id_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AgentCardPalette::fill());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }

 private:
  std::string id_;
  LinksBlock* block_;
};

}  // namespace

LinksBlock::LinksBlock(const std::vector<AgentBlock::LinkRow>& rows, std::function<void(const std::string&)> onOpen,
                       QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  for (const auto& link : rows) {
    if (!rows_.empty()) {
      auto* divider = new QWidget(this);
      divider->setFixedHeight(1);
      divider->setAutoFillBackground(true);
      QPalette palette = divider->palette();
      palette.setColor(QPalette::Window, AgentCardPalette::stroke());
      divider->setPalette(palette);
      auto* inset = new QHBoxLayout;
      inset->setContentsMargins(kHighlightOverhang + kDividerInset, 0, kHighlightOverhang, 0);
      inset->addWidget(divider);
      stack->addLayout(inset);
      dividers_.push_back(divider);
    }
    rows_.push_back(new LinkRowView(link, this));
    stack->addWidget(rows_.back());
  }
}

std::vector<QWidget*> LinksBlock::rows() const { return rows_; }

void LinksBlock::hoverEntered(const std::string& id) {
  hovered_ = id;
  for (QWidget* row : rows_) row->update();
}

void LinksBlock::hoverLeft(const std::string& id) {
  // The next row's enter may arrive before this row's leave; that row keeps the highlight.
  if (hovered_ != id) return;
  hovered_.reset();
  for (QWidget* row : rows_) row->update();
}

void LinksBlock::open(const std::string& id) const {
  if (onOpen_) onOpen_(id);
}

}  // namespace koravo
