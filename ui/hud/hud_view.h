// The HUD capsule: a dark rounded panel with the status icon, the mode's label and a trailing element
// (the level meter, a short text or the failure reason), with a white glow while a selection is edited
// and a short shake when a session fails. It draws a HUDPresentation and knows no controller.
#pragma once

#include "KoravoCore/icons/icon.h"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QVariantAnimation;

namespace koravo {

class LucideIcon;
class WaveformBars;

struct HUDPresentation {
  enum class Trailing { none, text, bars, dimmedBars, flatBars, rewriting, failure };
  Icon icon = Icon::mic;
  bool dimmedIcon = false;
  std::optional<std::string> modeLabel;
  Trailing trailing = Trailing::none;
  // The preparing text, the rewriting label or the failure reason.
  std::string text;
  bool editHighlight = false;
  // The label a screen reader announces.
  std::string accessibleLabel;
  bool operator==(const HUDPresentation&) const = default;
};

class HUDView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 104;
  static constexpr int kMinimumHeight = 40;
  static constexpr int kCornerRadius = 20;
  static constexpr int kFailureTextWidth = 400;
  static constexpr int kHorizontalPadding = 16;

  explicit HUDView(QWidget* parent = nullptr);

  // A change to a failure shakes the capsule, unless reduce motion is on; the first presentation never
  // does.
  void setPresentation(const HUDPresentation& presentation);
  void setLevel(float level);
  void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

  const HUDPresentation& presentation() const { return presentation_; }
  int shakeCount() const { return shake_; }
  // The horizontal offset of the shake: 5 · sin(4π · travel).
  static double shakeOffset(double travel);

  LucideIcon* iconView() const { return icon_; }
  QLabel* modeLabelView() const { return modeLabel_; }
  QLabel* textView() const { return text_; }
  WaveformBars* barsView() const { return bars_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void apply();

  HUDPresentation presentation_;
  bool hasPresentation_ = false;
  bool reduceMotion_ = false;
  int shake_ = 0;
  double shakeTravel_ = 0;
  float level_ = 0;
  QWidget* capsule_ = nullptr;
  LucideIcon* icon_ = nullptr;
  QLabel* modeLabel_ = nullptr;
  QLabel* text_ = nullptr;
  WaveformBars* bars_ = nullptr;
  QVariantAnimation* shakeAnimation_ = nullptr;
};

}  // namespace koravo
