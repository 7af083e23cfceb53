// The agent card's plain buttons: a secondary label (optional icon, optional key hint in a keycap, small
// text, in the card's secondary colour) or the primary action (a white capsule with black text). The
// whole label is the hit area; a disabled button is drawn dimmed.
#pragma once

#include "KoravoCore/icons/icon.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace koravo {

class CardButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { secondary, primary };
  static constexpr int kHeight = 28;
  static constexpr double kDisabledOpacity = 0.4;

  // `colour` is the secondary label's colour (ignored for primary); `keycapStroke` outlines the keycap.
  CardButton(Kind kind, std::optional<Icon> icon, QString keyHint, const QString& text, QColor colour,
             QColor keycapStroke, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  std::optional<Icon> icon() const { return icon_; }
  const QString& keyHint() const { return keyHint_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Part {
    enum class What { icon, keycap, hint, text } what;
    double width;
  };
  QList<Part> parts() const;
  QFont textFont() const;
  QFont hintFont() const;

  Kind kind_;
  std::optional<Icon> icon_;
  QString keyHint_;
  QColor colour_;
  QColor keycapStroke_;
};

}  // namespace koravo
