/*
 * Small builders that let the block views create a coloured label or icon in one call and get
 * translated text as a QString; the parent passed in owns the new widget.
 */
#include "ui/agent_cards/block_parts.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "ui/agent_cards/card_text.h"
#include "ui/icons/lucide_icon.h"

namespace koravo {

CardText* cardLabel(QWidget* parent, double pointSize, QFont::Weight weight, const QColor& colour, int maxLines,
                    const QString& text) {
  auto* label = new CardText(pointSize, weight, colour, maxLines, parent);
  label->setText(text);
  return label;
}

LucideIcon* cardIcon(QWidget* parent, Icon icon, double size, const QColor& colour) {
  auto* view = new LucideIcon(icon, size, parent);
  view->setForeground(colour);
  return view;
}

QString localizedText(std::string_view key) { return qs(localized(key)); }

QString localizedFormat(std::string_view key, const std::vector<std::string>& values) {
  // The key is translated before the values go in, so the lookup sees the fixed key and the values
  // land in the translated template.
  return qs(ReasonLocalizer::fill(localized(key), values));
}

}  // namespace koravo
