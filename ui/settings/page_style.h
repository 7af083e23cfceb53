// The few text styles the settings pages share (caption, callout, headline, secondary and red), a
// titled section of a grouped form and the notice of an empty list.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

#include <string>

#include "KoravoCore/icons/icon.h"

namespace koravo::page {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

enum class Tone { primary, secondary, red };
enum class Size { body, caption, callout, headline };

// `body` in the pages' caption size, for labels and for rows a delegate draws alike.
QFont captionFont(const QFont& body);

// A wrapping label in the given size and tone; `name` is its object name (for finding it in tests).
QLabel* label(const QString& text, Size size, Tone tone, QWidget* parent, const QString& name = {});
void setTone(QLabel* label, Tone tone);

// A section of a grouped form: an optional header, the content's layout, an optional footer.
struct Section {
  QGroupBox* box;
  QVBoxLayout* layout;
};
Section section(const QString& header, QWidget* parent, const QString& name = {});

// A thin horizontal line between parts of a page.
QWidget* divider(QWidget* parent);

// What a list shows while it is empty: its icon over a headline and a description, centred. The notice is
// named `name`, its texts `name`Title and `name`Description.
QWidget* emptyNotice(Icon icon, const QString& title, const QString& description, QWidget* parent,
                     const QString& name);

}  // namespace koravo::page
