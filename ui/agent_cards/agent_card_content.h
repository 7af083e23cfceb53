// The voice agent's card inside the heads-up panel, drawn from one card model: the utterance bubble, the
// reply or heading, a notice, a scrolling area (candidates, the content block, an opened item or the
// inline editor, the meeting switch, the body, the detail line) and the footer. Its sections fade in one
// after another when it is shown. The panel draws the outer frame.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/support/clock.h"
#include "ui/agent_cards/card_motion.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace koravo {

class AgentCardEditor;
class AgentCardFooter;
class AgentCardModel;
class CandidateRow;
class CardText;

// A request the user may have meant, as a capsule button with a chevron.
class SuggestionChip : public QAbstractButton {
  Q_OBJECT
 public:
  SuggestionChip(const QString& label, QWidget* parent = nullptr);
  CardText* labelView() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CardText* label_ = nullptr;
};

class AgentCardContent : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaximumScrollHeight = 400;
  // How far below its place an entering section starts.
  static constexpr double kEntranceOffset = 5;

  AgentCardContent(Scheduler& scheduler, AgentCardModel& model, std::function<void()> onConfirm,
                   std::function<void()> onCancel, QWidget* parent = nullptr);
  ~AgentCardContent() override;

  void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
  // How many sections of the entrance are visible (0 to 3).
  int stage() const { return stage_; }
  // Opacity of the bubble (1), header (2) and the scrolling area with the footer (3) now.
  double sectionOpacity(int section) const;
  // How far below its place a section is drawn now (5 points before it enters, 0 once in).
  double sectionOffset(int section) const { return kEntranceOffset * (1 - sectionOpacity(section)); }

  int contentHeight() const { return contentHeight_; }
  // The scrolling region's settings, which follow the measured content height.
  static int regionHeight(int contentHeight);
  static bool showsIndicators(int contentHeight);
  // The region's height now: it moves to regionHeight() over 0.18 s when the phase changes, the editor
  // opens or closes, or an item is opened or closed.
  double shownRegionHeight() const { return region_.value(); }
  static int trailingInset(int contentHeight);
  // The content fades out at the region's top and bottom (only while it scrolls).
  bool fadesEdges() const;

  QWidget* bubble() const { return bubble_; }
  CardText* bubbleText() const { return bubbleText_; }
  QLabel* replyView() const { return reply_; }
  QWidget* headingRow() const { return headingRow_; }
  CardText* headingText() const { return heading_; }
  QLabel* noticeView() const { return notice_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QList<CandidateRow*> candidateRows() const;
  // The block, opened item or editor shown in the scrolling area.
  QWidget* mainContent() const { return main_; }
  AgentCardEditor* editor() const;
  QCheckBox* meetingToggle() const { return meeting_; }
  QLabel* bodyView() const { return body_; }
  CardText* detailView() const { return detail_; }
  QList<SuggestionChip*> suggestionChips() const { return suggestions_; }
  AgentCardFooter* footer() const { return footer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shape;
  void refresh();
  void rebuildScrollContent();
  void measure();
  void setStage(int stage);
  void applyEntrance();

  Scheduler& scheduler_;
  AgentCardModel& model_;
  bool reduceMotion_ = false;
  int stage_ = 0;
  int contentHeight_ = 0;
  std::optional<std::string> identity_;
  std::unique_ptr<Shape> shape_;
  std::array<EasedValue, 3> sections_;
  EasedValue region_;
  bool animateRegion_ = false;
  FrameClock frames_;
  std::array<TimerId, 3> entrance_{};

  QWidget* bubbleRow_ = nullptr;
  QWidget* bubble_ = nullptr;
  CardText* bubbleText_ = nullptr;
  QWidget* header_ = nullptr;
  QLabel* reply_ = nullptr;
  QWidget* headingRow_ = nullptr;
  CardText* heading_ = nullptr;
  QWidget* headingIcon_ = nullptr;
  QLabel* notice_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> scrollContent_;
  QWidget* main_ = nullptr;
  QCheckBox* meeting_ = nullptr;
  QLabel* body_ = nullptr;
  CardText* detail_ = nullptr;
  QList<SuggestionChip*> suggestions_;
  AgentCardFooter* footer_ = nullptr;
  QWidget* footerFrame_ = nullptr;
};

}  // namespace koravo
