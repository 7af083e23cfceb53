/*
 * Computes the hours a draft's day timeline shows, picks out the events that collide with the
 * draft, and turns time intervals into positions on that grid. An interval is placed by the hours
 * elapsed since the window's start, so the slots of one grid must be computed with the same
 * window.
 */
#include "KoravoCore/agent/event_timeline.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace koravo {

namespace {

UDate toUDate(AgentInstant instant) { return static_cast<UDate>(instant.time_since_epoch().count()); }

}  // namespace

TimelineWindow timelineWindow(const AgentBlock::EventDraft& draft) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  // This fallback, three hours from the draft's own start, is what comes back if ICU fails.
  TimelineWindow window{draft.start, 3};
  if (U_FAILURE(status)) return window;
  // A wall-clock hour that a clock change skips starts at the next valid time; a repeated one at its first.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  calendar->setTime(toUDate(draft.end), status);
  const int endHour = calendar->get(UCAL_HOUR_OF_DAY, status);
  const int endMinute = calendar->get(UCAL_MINUTE, status);
  calendar->setTime(toUDate(draft.start), status);
  const int firstHour = std::max(0, calendar->get(UCAL_HOUR_OF_DAY, status) - 1);
  // 14:00 to 15:30 gives 13 and 17, so four hours; an end at 15:00 gives 16, so three.
  const int lastHour = std::min(24, endHour + (endMinute == 0 ? 1 : 2));
  calendar->set(UCAL_HOUR_OF_DAY, firstHour);
  calendar->set(UCAL_MINUTE, 0);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  const UDate start = calendar->getTime(status);
  if (U_FAILURE(status)) return window;
  window.start = AgentInstant(std::chrono::milliseconds(static_cast<std::int64_t>(start)));
  // 00:00 to 00:30 covers only hours 0 to 2 and is raised to three.
  window.hours = std::max(3, lastHour - firstHour);
  return window;
}

std::vector<AgentBlock::AgendaItem> overlappingEvents(const AgentBlock::EventDraft& draft) {
  std::vector<AgentBlock::AgendaItem> out;
  for (const auto& item : draft.sameDay) {
    if (item.start < draft.end && draft.start < item.end) out.push_back(item);
  }
  return out;
}

std::optional<TimelineSlot> timelineSlot(AgentInstant from, AgentInstant to, const TimelineWindow& window,
                                         double hourHeight, double topInset) {
  const auto hoursFromStart = [&](AgentInstant at) {
    return std::chrono::duration<double, std::ratio<3600>>(at - window.start).count();
  };
  const double gridHeight = window.hours * hourHeight;
  const double top = std::max(0.0, hoursFromStart(from) * hourHeight);
  const double bottom = std::min(gridHeight, hoursFromStart(to) * hourHeight);
  if (bottom <= top) return std::nullopt;
  // With 40 per hour, no inset and a window from 13:00, 14:00 to 15:30 runs from 40 to 100 and
  // gives y 41 and height 58. An event too short for 16 is drawn longer than it lasts.
  return TimelineSlot{top + topInset + 1, std::max(16.0, bottom - top - 2)};
}

}  // namespace koravo
