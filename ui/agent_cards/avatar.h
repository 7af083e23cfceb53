// A name's initial (upper-cased) in a circle, as the invitee chips and the mail views show people.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

namespace koravo {

class Avatar : public QWidget {
  Q_OBJECT
 public:
  Avatar(const std::string& name, double size, QWidget* parent = nullptr);

  // The first user-perceived character of the name without its surrounding double quotes, apostrophes
  // and spaces, upper-cased; empty when nothing remains.
  static QString initial(const std::string& name);

  QString shownInitial() const { return initial_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString initial_;
  double size_;
};

}  // namespace koravo
