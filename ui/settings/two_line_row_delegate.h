// A list row of one or two lines over the view's own selection and hover panel: the first line in the
// view's font, the second in the pages' caption size and the secondary tone, each on one line and cut
// short with "…" where the row is too narrow. A row's height depends only on whether it has a second
// line, so laying out ten thousand rows measures no text; the lines drawn lately are kept laid out, so a
// list repainted after a change elsewhere shapes no text again.
#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <optional>

namespace koravo {

class TwoLineRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // What a row shows, before it is cut to the row's width.
  struct Lines {
    QString first;
    QString second;  // empty: no second line
  };

 protected:
  void paintLines(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const Lines& lines) const;
  // As narrow as can be: the view gives every row its whole width, and the lines are cut to it.
  QSize rowSize(const QStyleOptionViewItem& option, bool secondLine) const;

 private:
  struct Metrics {
    QFont font;
    QFont caption;
    int lineHeight = 0;
    int captionHeight = 0;
  };
  // Measured once per font of the view.
  const Metrics& metricsFor(const QFont& font) const;
  // Draws `text` on one line of `rect`, cut short with an ellipsis when it does not fit.
  void drawLine(QPainter* painter, const QRect& rect, const QString& text, const QFont& font) const;

  mutable std::optional<Metrics> metrics_;
  mutable QCache<QString, QStaticText> lines_{256};
};

}  // namespace koravo
