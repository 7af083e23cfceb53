// A text of the agent card: one font and colour, extra space between lines, and an optional limit of
// lines (the last shown line ends in "…" when the text is longer). One-line texts shrink with an ellipsis;
// longer ones wrap (anywhere in Japanese) and grow in height with their width.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace koravo {

// The system font at `pointSize` points (one point is one device-independent pixel) and `weight`.
QFont cardFont(double pointSize, QFont::Weight weight = QFont::Normal);

class CardText : public QWidget {
  Q_OBJECT
 public:
  // 0 lines means as many as the text needs.
  CardText(double pointSize, QFont::Weight weight, QColor colour, int maxLines = 0, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  QColor colour() const { return colour_; }
  void setLineSpacing(double extra);
  void setMaxLines(int lines);
  int maxLines() const { return maxLines_; }
  // Multiplies the colour's own opacity.
  void setTextOpacity(double opacity);
  double textOpacity() const { return opacity_; }

  // The lines drawn at `width` (after the limit and the ellipsis).
  QStringList shownLines(int width) const;
  QStringList shownLines() const { return shownLines(width()); }
  bool isTruncated(int width) const;
  bool isTruncated() const { return isTruncated(width()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maxLines_ != 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Layout {
    QStringList lines;
    bool truncated = false;
  };
  void applySizePolicy();
  Layout layoutAt(int width) const;
  int heightForLines(qsizetype lines) const;
  int naturalWidth() const;

  QString text_;
  QColor colour_;
  double lineSpacing_ = 0;
  int maxLines_;
  double opacity_ = 1;
};

}  // namespace koravo
