/*
 * Turns an attributed text into rich text and shows it in a selectable label. html() escapes each
 * run, wraps it in the markup of its attributes and joins the runs in one paragraph; the
 * constructor sets font, colours and behaviour, then shows the result.
 */
#include "ui/agent_cards/styled_body.h"

#include "ui/agent_cards/card_text.h"

namespace koravo {

namespace {

constexpr double kBodyOpacity = 0.88;

QString escaped(const std::string& text) {
  // Escaping comes first: done after the line breaks were put in, it would turn their markup into
  // visible text.
  QString out = QString::fromStdString(text).toHtmlEscaped();
  out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return out;
}

}  // namespace

QString StyledBody::html(const AttributedString& body) {
  QString out = QStringLiteral("<p style=\"-qt-line-height-type:line-distance; line-height:3px; margin:0\">");
  for (const auto& run : body.runs()) {
    QString piece = escaped(run.text);
    const auto& a = run.attributes;
    // Each attribute wraps what the ones before it made, so code is innermost and the link
    // outermost, and a run may carry several at once. The text is already escaped here and must
    // not be escaped again.
    if (a.code) piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
    if (a.strong) piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
    if (a.emphasis) piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
    if (a.strikethrough) piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
    if (a.link) {
      // The address is escaped as well, quotes included, so that it cannot end the href attribute
      // early.
      piece = QStringLiteral("<a style=\"color:#ffffff\" href=\"") + QString::fromStdString(*a.link).toHtmlEscaped() +
              QStringLiteral("\">") + piece + QStringLiteral("</a>");
    }
    out += piece;
  }
  out += QStringLiteral("</p>");
  return out;
}

StyledBody::StyledBody(const AttributedString& body, double pointSize, QWidget* parent) : QLabel(parent) {
  setFont(cardFont(pointSize));
  QPalette p = palette();
  QColor ink(Qt::white);
  ink.setAlphaF(static_cast<float>(kBodyOpacity));
  p.setColor(QPalette::WindowText, ink);
  p.setColor(QPalette::Text, ink);
  p.setColor(QPalette::Link, Qt::white);
  p.setColor(QPalette::Highlight, QColor(255, 255, 255, 70));
  setPalette(p);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  // This replaces the label's default flags, which include following links by mouse; selecting
  // text is all that remains.
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setOpenExternalLinks(false);
  // Minimum makes the hinted height the least the layout may give, so a long body is not squeezed.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setText(html(body));
}

}  // namespace koravo
