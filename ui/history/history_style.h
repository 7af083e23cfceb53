// The few text styles and colours the history views share: caption, callout and title fonts, and the
// secondary and tertiary shades of the palette's text colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string>

namespace koravo::history_style {

inline QFont scaled(const QWidget& widget, double delta, QFont::Weight weight = QFont::Normal) {
  QFont font = widget.font();
  font.setPointSizeF(std::max(6.0, font.pointSizeF() + delta));
  font.setWeight(weight);
  return font;
}
inline QFont caption(const QWidget& w, QFont::Weight weight = QFont::Normal) { return scaled(w, -2, weight); }
inline QFont callout(const QWidget& w) { return scaled(w, -1); }
inline QFont title2(const QWidget& w) { return scaled(w, 6, QFont::DemiBold); }

inline QColor shade(const QWidget& w, double alpha) {
  QColor colour = w.palette().color(QPalette::WindowText);
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}
inline QColor secondary(const QWidget& w) { return shade(w, 0.6); }
inline QColor tertiary(const QWidget& w) { return shade(w, 0.4); }
inline QColor quaternary(const QWidget& w) { return shade(w, 0.12); }

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// A plain-text label in the given font and colour.
inline QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, colour);
  l->setPalette(palette);
  return l;
}

// A rounded fill behind the widget's own drawing (capsules, the inset list's sections); painted
// directly, since a style sheet per row is slow to apply to a long list.
template <typename Base>
class Rounded : public Base {
 public:
  Rounded(QColor fill, double radius, QWidget* parent) : Base(parent), fill_(fill), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(QRectF(this->rect()), radius_, radius_);
      painter.fillPath(path, fill_);
    }
    Base::paintEvent(event);
  }

 private:
  QColor fill_;
  double radius_;
};

}  // namespace koravo::history_style
