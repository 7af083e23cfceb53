/*
 * Draws one candidate as a button whose look is fixed at construction. The constructor derives
 * background and opacity from choosing and selected, splits the name with splitName, then builds
 * badge, name, pill, role and check mark into one row. paintEvent fills only the rounded
 * background; the child widgets draw the rest.
 */
#include "ui/agent_cards/candidate_row.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/avatar.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace koravo {

namespace {

// Sized 26 like the Avatar, so that names line up whichever badge a row has.
QWidget* symbolBadge(QWidget* parent, Icon icon) {
  auto* circle = new RoundedBox(-1, AgentCardPalette::raised(), parent);
  circle->setFixedSize(26, 26);
  auto* layout = new QHBoxLayout(circle);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(cardIcon(circle, icon, 13, AgentCardPalette::text()), 0, Qt::AlignCenter);
  return circle;
}

}  // namespace

std::pair<QString, std::optional<QString>> CandidateRow::splitName(const std::string& text, bool isGroup) {
  const QString name = qs(text);
  if (isGroup) {
    // Takes out each parenthesized part with the spaces before it: "Sales (12) (Tokyo)" becomes
    // "Sales".
    static const QRegularExpression parts(QStringLiteral("\\s*\\([^)]*\\)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString shown = name;
    shown.remove(parts);
    return {shown, std::nullopt};
  }
  // "Aki (Lead)" gives "Aki" and "Lead". The name part must not be empty and the parenthesis must
  // end the text, so "(Lead)", "Aki ()" and "Aki (Lead) x" do not match and stay whole.
  static const QRegularExpression role(QStringLiteral("^(?<n>[^(]+?)\\s*\\((?<r>[^)]+)\\)$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  const auto match = role.match(name);
  if (!match.hasMatch()) return {name, std::nullopt};
  return {match.captured(QStringLiteral("n")), match.captured(QStringLiteral("r"))};
}

CandidateRow::CandidateRow(const std::string& name, bool isGroup, bool isEvent, bool selected, bool choosing,
                           QWidget* parent)
    : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  background_ = !choosing || selected;
  opacity_ = (!choosing || selected) ? 1.0 : 0.5;
  const auto [display, roleText] = splitName(name, isGroup);
  setAccessibleName(display);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(9);
  QWidget* badge = nullptr;
  // isEvent is tested first: a row flagged as both event and group gets the calendar badge, yet
  // still the group pill below.
  if (isEvent) {
    badge = symbolBadge(this, Icon::calendar);
  } else if (isGroup) {
    badge = symbolBadge(this, Icon::users);
  } else {
    badge = new Avatar(display.toStdString(), 26, this);
  }
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(badge, 0, Qt::AlignVCenter);

  auto* lines = new QVBoxLayout;
  lines->setSpacing(1);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  name_ = cardLabel(this, 13, QFont::DemiBold, AgentCardPalette::text(), 1, display);
  nameRow->addWidget(name_, 0, Qt::AlignVCenter);
  if (isGroup) {
    auto* capsule = new RoundedBox(-1, AgentCardPalette::raised(), this);
    auto* inside = new QHBoxLayout(capsule);
    inside->setContentsMargins(5, 1, 5, 1);
    pill_ = cardLabel(capsule, 9.5, QFont::DemiBold, AgentCardPalette::secondary(), 1, localizedText("グループ"));
    pill_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    inside->addWidget(pill_);
    capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nameRow->addWidget(capsule, 0, Qt::AlignVCenter);
  }
  nameRow->addStretch(1);
  lines->addLayout(nameRow);
  // splitName gives a group no role, so the pill and the role line do not appear together.
  if (roleText) {
    role_ = cardLabel(this, 10.5, QFont::Normal, AgentCardPalette::tertiary(), 1, *roleText);
    lines->addWidget(role_);
  }
  row->addLayout(lines, 1);
  if (choosing && selected) {
    check_ = cardIcon(this, Icon::check, 13, AgentCardPalette::text());
    row->addWidget(check_, 0, Qt::AlignVCenter);
  }
  // Must come after the last child is added, since findChildren sees only widgets that exist now.
  // It searches all levels, so the pill inside the capsule is included, and mouse events go to the
  // button itself.
  for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (opacity_ < 1) {
    // The effect renders the row with its children, so badge and texts fade as one.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(opacity_);
    setGraphicsEffect(effect);
  }
}

void CandidateRow::paintEvent(QPaintEvent*) {
  if (!background_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(path, AgentCardPalette::fill());
}

}  // namespace koravo
