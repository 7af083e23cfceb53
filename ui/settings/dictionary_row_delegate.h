// Paints a row of the dictionary list as the tab shows an entry: the term in the body font, and below
// it, when the entry has aliases, the aliases line in the caption font and the secondary colour. Rows
// are one or two lines high whatever the text, so laying out ten thousand of them measures no text;
// a line too long for the row is cut short with "…" (the row's tip has it whole).
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

namespace koravo {

class DictionaryRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // What a row shows, before it is cut to the row's width.
  struct Lines {
    QString term;
    QString aliases;  // empty: no second line
  };
  static Lines linesOf(const QModelIndex& index);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  struct Metrics {
    QFont body;
    QFont caption;
    int bodyHeight = 0;
    int captionHeight = 0;
  };
  // Measured once per font of the view.
  const Metrics& metricsFor(const QFont& font) const;

  mutable QFont measuredFont_;
  mutable Metrics metrics_;
  mutable bool measured_ = false;
};

}  // namespace koravo
