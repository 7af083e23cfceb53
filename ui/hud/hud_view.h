// The HUD capsule: a dark rounded panel with the status icon, the mode's label and a trailing element
// (the level meter, a short text or the failure reason), with a white glow while a selection is edited
// and a short shake when a session fails. In the agent's look it is wider, shows the agent's live
// transcript and a turning glow, or the agent's card in place of the row; these fade in and out, and the
// capsule springs to each new size, while it is on screen, unless reduce motion is on. It draws a
// HUDPresentation and knows no controller.
#pragma once

#include "KoravoCore/icons/icon.h"
#include "KoravoCore/support/clock.h"
#include "ui/agent_cards/agent_transcript.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QVariantAnimation;

namespace koravo {

class AgentCardContent;
class AgentCardModel;
class GlowBorder;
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
  // The status belongs to a request for the agent: the capsule takes the agent's look.
  bool agentLook = false;
  // The agent's live line, for a status of the agent's mode.
  std::optional<AgentTranscript::State> agentTranscript;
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
  static constexpr int kAgentWidth = 420;
  static constexpr int kAgentPadding = 11;
  static constexpr int kCardPadding = 14;
  // The agent's parts come and go with these fades (ease-out) and the glow with a slow spring.
  static constexpr Duration kCardFadeInDelay = std::chrono::milliseconds(100);
  static constexpr Duration kCardFadeIn = std::chrono::milliseconds(200);
  static constexpr Duration kCardFadeOut = std::chrono::milliseconds(80);
  static constexpr Duration kTranscriptFadeInDelay = std::chrono::milliseconds(120);
  static constexpr Duration kTranscriptFadeIn = std::chrono::milliseconds(200);
  static constexpr Duration kTranscriptFadeOut = std::chrono::milliseconds(80);
  static constexpr Duration kSlowSpringResponse = std::chrono::milliseconds(440);
  static constexpr double kSlowSpringDamping = 0.86;
  // The capsule springs to a new size: slowly for the agent's look or a card, less so for a new status.
  static constexpr Duration kMediumSpringResponse = std::chrono::milliseconds(340);
  static constexpr double kMediumSpringDamping = 0.78;

  explicit HUDView(QWidget* parent = nullptr);
  // With a scheduler the capsule can also draw the agent's parts, which animate in its time.
  explicit HUDView(Scheduler& scheduler, QWidget* parent = nullptr);
  ~HUDView() override;

  // A change to a failure shakes the capsule, unless reduce motion is on; the first presentation never
  // does.
  void setPresentation(const HUDPresentation& presentation);
  void setLevel(float level);
  void setReduceMotion(bool reduce);
  // Shows the agent's card in place of the row (none removes it). The capsule keeps the model alive
  // for as long as its view is drawn, even after the agent let go of it.
  void setCard(std::shared_ptr<AgentCardModel> card, std::function<void()> onConfirm,
               std::function<void()> onCancel);

  // The rounded rectangle the capsule fills, in its own coordinates; it swings sideways while the capsule shakes.
  QRectF shapeRect() const;

  // The agent's look: a card is shown or the status is of the agent's mode.
  bool inAgentLook() const;
  // The size the capsule's content asks for; while it springs there the capsule is of another size.
  QSize idealSize() const { return idealSize_; }

  const HUDPresentation& presentation() const { return presentation_; }
  int shakeCount() const { return shake_; }
  // The horizontal offset of the shake: 5 · sin(4π · travel).
  static double shakeOffset(double travel);

  LucideIcon* iconView() const { return icon_; }
  QLabel* modeLabelView() const { return modeLabel_; }
  QLabel* textView() const { return text_; }
  WaveformBars* barsView() const { return bars_; }
  // Absent until the agent's parts are first needed.
  AgentTranscript* transcriptView() const { return transcript_; }
  GlowBorder* glowView() const { return glow_; }
  AgentCardContent* cardView() const;
  const std::shared_ptr<AgentCardModel>& card() const { return card_; }
  // The shown card's opacity (1 once it has faded in; 0 without a card).
  double cardOpacity() const;
  // The card that was taken away, while it fades out over the row; it takes no clicks.
  QWidget* leavingCardView() const;

 signals:
  // A card was put in place of the row or taken away.
  void cardChanged();
  // The filled shape moved within the capsule (a shake).
  void shapeMoved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class CardHost;
  struct Motion;
  // How the capsule takes a new ideal size: along with a resize already under way (else at once), or
  // with a spring of its own.
  enum class Resize { follow, medium, slow };
  void apply(Resize resize = Resize::follow);
  void resizeTo(QSize ideal, Resize resize);
  QSize shownSize() const;
  void applyMargins();
  // Whether a change is shown as a fade: only on screen and without reduce motion.
  bool animates() const;
  void stepMotion();
  void dropLeavingCard();

  HUDPresentation presentation_;
  bool hasPresentation_ = false;
  bool reduceMotion_ = false;
  int shake_ = 0;
  double shakeTravel_ = 0;
  float level_ = 0;
  QSize idealSize_;
  Scheduler* scheduler_ = nullptr;
  std::shared_ptr<AgentCardModel> card_;
  QPointer<CardHost> cardHost_;
  QPointer<CardHost> leavingCard_;
  std::unique_ptr<Motion> motion_;
  bool transcriptWanted_ = false;
  bool transcriptLeaving_ = false;
  LucideIcon* icon_ = nullptr;
  QLabel* modeLabel_ = nullptr;
  QLabel* text_ = nullptr;
  WaveformBars* bars_ = nullptr;
  AgentTranscript* transcript_ = nullptr;
  GlowBorder* glow_ = nullptr;
  QVariantAnimation* shakeAnimation_ = nullptr;
};

}  // namespace koravo
