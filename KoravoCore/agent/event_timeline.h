// The arithmetic of an event draft's day timeline: which hours it shows, which of the day's events
// overlap the draft, and where an interval sits on the grid.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <optional>
#include <vector>

namespace koravo {

struct TimelineWindow {
  AgentInstant start;  // the first shown hour, on the hour
  int hours = 3;       // at least 3
};

// From the hour before the draft's start to one hour after its end (two when it ends past the hour),
// within the day, in the process's calendar and time zone.
TimelineWindow timelineWindow(const AgentBlock::EventDraft& draft);

// The day's events that overlap the draft (touching is not overlapping), in their order.
std::vector<AgentBlock::AgendaItem> overlappingEvents(const AgentBlock::EventDraft& draft);

struct TimelineSlot {
  double y = 0;
  double height = 0;
};

// Where the interval [from, to) is drawn, clipped to the grid; none when nothing of it is inside.
std::optional<TimelineSlot> timelineSlot(AgentInstant from, AgentInstant to, const TimelineWindow& window,
                                         double hourHeight, double topInset);

}  // namespace koravo
