// An event about to be created: its day and times, a small timeline of the day with the other events and
// the draft drawn over them, a warning naming the first event it overlaps, and the invitees.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/agent/event_timeline.h"

#include <QWidget>

#include <vector>

namespace koravo {

class CardText;
class FlowChips;
class RoundedBox;
class TagPill;

// The grid of hours with the day's events and the draft, placed by its own width.
class DraftTimeline : public QWidget {
  Q_OBJECT
 public:
  DraftTimeline(const AgentBlock::EventDraft& draft, double hourHeight, double gutter, double topInset,
                QWidget* parent = nullptr);

  const TimelineWindow& window() const { return window_; }
  double areaWidth() const;
  double gridHeight() const { return window_.hours * hourHeight_; }
  // The hour lines in the order drawn (top first).
  std::vector<QRectF> gridLines() const;
  const std::vector<CardText*>& hourLabels() const { return hourLabels_; }

  struct EventBox {
    Uuid id;
    RoundedBox* box = nullptr;
    CardText* title = nullptr;
  };
  // The day's events that fall in the window, in their order.
  const std::vector<EventBox>& events() const { return events_; }
  RoundedBox* draftBox() const { return draftBox_; }  // null when the draft falls outside the window
  CardText* draftTitle() const { return draftTitle_; }
  bool hasConflicts() const { return conflicted_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placed {
    TimelineSlot slot;
    RoundedBox* box;
    CardText* title;
  };
  void place();

  double hourHeight_;
  double gutter_;
  double topInset_;
  TimelineWindow window_;
  bool conflicted_ = false;
  std::vector<CardText*> hourLabels_;
  std::vector<EventBox> events_;
  std::vector<Placed> placedEvents_;
  RoundedBox* draftBox_ = nullptr;
  CardText* draftTitle_ = nullptr;
  TimelineSlot draftSlot_;
};

class EventDraftBlock : public QWidget {
  Q_OBJECT
 public:
  EventDraftBlock(const AgentBlock::EventDraft& draft, double hourHeight, double gutter, double topInset,
                  QWidget* parent = nullptr);

  CardText* dateText() const { return date_; }
  CardText* timeText() const { return times_; }
  TagPill* calendarPill() const { return calendar_; }
  DraftTimeline* timeline() const { return timeline_; }
  QWidget* conflictNote() const { return conflictNote_; }  // null without conflicts
  CardText* conflictText() const { return conflictText_; }
  FlowChips* chips() const { return chips_; }  // null without invitees

 private:
  CardText* date_;
  CardText* times_;
  TagPill* calendar_;
  DraftTimeline* timeline_;
  QWidget* conflictNote_ = nullptr;
  CardText* conflictText_ = nullptr;
  FlowChips* chips_ = nullptr;
};

}  // namespace koravo
