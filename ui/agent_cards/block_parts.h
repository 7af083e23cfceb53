// Small pieces the mail and pull-request views are built from: texts, icons and localized formats.
#pragma once

#include "KoravoCore/icons/icon.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace koravo {

class CardText;
class LucideIcon;

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

CardText* cardLabel(QWidget* parent, double pointSize, QFont::Weight weight, const QColor& colour, int maxLines,
                    const QString& text);
LucideIcon* cardIcon(QWidget* parent, Icon icon, double size, const QColor& colour);

// The localized text of a Japanese key.
QString localizedText(std::string_view key);
// The localized format of a key with printf-style holes, filled with `values`.
QString localizedFormat(std::string_view key, const std::vector<std::string>& values);

}  // namespace koravo
