// The list frame of the card's list blocks (mails, pull requests, runs): rows stacked without spacing,
// a divider before every row but the first, an empty text when there are no rows, and, for rows that
// open, a hover highlight behind the row and a tap that reports the row's id.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace koravo {

class CardList;
class CardText;

// A 1-point rule from leadingInset to trailingInset short of the right edge.
class CardDivider : public QWidget {
  Q_OBJECT
 public:
  CardDivider(QColor colour, int leadingInset, QWidget* parent = nullptr)
      : CardDivider(colour, leadingInset, 0, parent) {}
  CardDivider(QColor colour, int leadingInset, int trailingInset, QWidget* parent);
  int leadingInset() const { return inset_; }
  int trailingInset() const { return trailing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
  int inset_;
  int trailing_;
};

class CardListRow : public QWidget {
  Q_OBJECT
 public:
  // Holds its content in content(): a row aligned to the top with spacing 10.
  CardListRow(CardList& list, QString id, int verticalPadding);

  const QString& id() const { return id_; }
  QHBoxLayout* content() const { return content_; }
  bool highlighted() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CardList& list_;
  QString id_;
  QHBoxLayout* content_ = nullptr;
};

class CardList : public QWidget {
  Q_OBJECT
 public:
  struct Style {
    QString emptyText;
    QColor emptyColour;
    QColor dividerColour;
    // Measured from the rows' content edge, where the text lines up, not from the highlight's edge.
    int dividerInset = 0;
    int rowVerticalPadding = 6;
    // Rows that open highlight on hover and report taps; others do neither.
    bool opens = true;
    QColor hoverFill;
  };

  // The card's own colours: secondary empty text, stroke dividers, the light fill under a hovered row.
  static Style cardStyle(QString emptyText = {});

  // Rows that open pad their content this much on both sides, so that the highlight reaches beyond the text.
  static constexpr int kRowSidePadding = 6;

  CardList(Style style, std::function<void(const QString&)> onOpen, QWidget* parent = nullptr);

  // Where the rows' content starts and ends, from the list's own edges.
  int contentEdge() const { return style_.opens ? kRowSidePadding : 0; }

  // Appends a row (with its divider when it is not the first); fill the row's content() before or after.
  CardListRow* addRow(const QString& id);
  // Shows the empty text when no row was added.
  void finish();

  const std::optional<QString>& hovered() const { return hovered_; }
  const Style& style() const { return style_; }
  QList<CardListRow*> rows() const { return rows_; }
  QList<CardDivider*> dividers() const { return dividers_; }
  CardText* emptyView() const { return empty_; }

 private:
  friend class CardListRow;
  void rowEntered(const CardListRow& row);
  void rowLeft(const CardListRow& row);
  void rowTapped(const CardListRow& row);

  Style style_;
  std::function<void(const QString&)> onOpen_;
  std::optional<QString> hovered_;
  QVBoxLayout* column_ = nullptr;
  QList<CardListRow*> rows_;
  QList<CardDivider*> dividers_;
  CardText* empty_ = nullptr;
};

}  // namespace koravo
