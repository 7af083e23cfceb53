/*
 * Builds the labels, boxes and notices of the settings pages, so that size and colour are decided
 * in one place. Sizes scale the font the label starts with, and tones change only its text colour;
 * emptyNotice is composed from label().
 */
#include "ui/settings/page_style.h"

#include "ui/icons/lucide_icon.h"

#include <QFrame>
#include <QPalette>

namespace koravo::page {

// Can be called again on the same label. Primary takes the parent's text colour because the
// label's own may still be that of an earlier tone; without a parent the label keeps its colour.
// Secondary borrows the theme's placeholder colour, while red is fixed.
void setTone(QLabel* label, Tone tone) {
  QPalette palette = label->palette();
  switch (tone) {
    case Tone::primary:
      palette.setColor(QPalette::WindowText, label->parentWidget() ? label->parentWidget()->palette().color(QPalette::WindowText)
                                                                   : palette.color(QPalette::WindowText));
      break;
    case Tone::secondary:
      palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
      break;
    case Tone::red:
      palette.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
      break;
  }
  label->setPalette(palette);
}

namespace {

// A font sized in pixels has no point size to scale.
qreal pointSizeOf(const QFont& font) { return font.pointSizeF() > 0 ? font.pointSizeF() : 10.0; }

}  // namespace

// A 12-point body gives 10.2 points; a font sized in pixels counts as 10 points and gives 8.5.
QFont captionFont(const QFont& body) {
  QFont font = body;
  font.setPointSizeF(pointSizeOf(body) * 0.85);
  return font;
}

QLabel* label(const QString& text, Size size, Tone tone, QWidget* parent, const QString& name) {
  auto* result = new QLabel(text, parent);
  result->setWordWrap(true);
  // Plain text keeps Qt from guessing at rich text, so a name or message containing tags is shown
  // literally.
  result->setTextFormat(Qt::PlainText);
  if (!name.isEmpty()) result->setObjectName(name);
  QFont font = result->font();
  switch (size) {
    case Size::body:
      break;
    case Size::caption:
      font = captionFont(font);
      break;
    case Size::callout:
      font.setPointSizeF(pointSizeOf(font) * 0.95);
      break;
    case Size::headline:
      font.setBold(true);
      break;
  }
  result->setFont(font);
  // A new label already has the normal text colour, so primary needs no palette of its own.
  if (tone != Tone::primary) setTone(result, tone);
  return result;
}

Section section(const QString& header, QWidget* parent, const QString& name) {
  auto* box = new QGroupBox(header, parent);
  if (!name.isEmpty()) box->setObjectName(name);
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(6);
  return {box, layout};
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QWidget* emptyNotice(Icon icon, const QString& title, const QString& description, QWidget* parent,
                     const QString& name) {
  auto* notice = new QWidget(parent);
  notice->setObjectName(name);
  auto* layout = new QVBoxLayout(notice);
  // This stretch and the one at the end share the spare height, which keeps the content vertically
  // centred.
  layout->addStretch();
  layout->addWidget(new LucideIcon(icon, 36, notice), 0, Qt::AlignHCenter);
  auto* heading = label(title, Size::headline, Tone::primary, notice, name + "Title");
  heading->setAlignment(Qt::AlignHCenter);
  layout->addWidget(heading);
  auto* text = label(description, Size::callout, Tone::secondary, notice, name + "Description");
  text->setAlignment(Qt::AlignHCenter);
  layout->addWidget(text);
  layout->addStretch();
  return notice;
}

}  // namespace koravo::page
