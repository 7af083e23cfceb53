/*
 * Checks how a calendar draft is laid out on an hourly grid. Drafts built from wall-clock times go
 * through timelineWindow, which picks the first hour and the number of hours, and timelineSlot
 * then turns a start and end into a position inside that window. overlappingEvents is checked
 * separately against the draft's same-day list. The fixture sets the ICU default time zone before
 * each test body, because the window depends on that process-wide state.
 */
#include "KoravoCore/agent/event_timeline.h"

#include "tests/KoravoCore/agent/zoned_time.h"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {
namespace event_timeline_test {

using agent_test::at;

// The timeline reads the process's time zone, as the card does.
class ScopedZone {
 public:
  // createDefault returns a copy the caller owns, and adoptDefault takes over the object it is
  // given. That is why the destructor releases before_ instead of letting the unique_ptr delete it
  // too. Instances nest, since each puts back the zone it found.
  explicit ScopedZone(const char* zone) : before_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
  }
  ~ScopedZone() { icu::TimeZone::adoptDefault(before_.release()); }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::unique_ptr<icu::TimeZone> before_;
};

// The card's own grid: 34 points an hour below a 6-point inset.
constexpr double kHour = 34;
constexpr double kInset = 6;

AgentInstant tokyo(int hour, int minute) {
  // Numbers are not padded, so ten o'clock is passed as "10:0" and the helper has to accept
  // one-digit fields.
  return at("Asia/Tokyo", "2026-12-17 " + std::to_string(hour) + ":" + std::to_string(minute));
}

AgentBlock::AgendaItem item(std::string title, int startHour, int startMinute, int endHour, int endMinute) {
  return {Uuid::random(), std::move(title), tokyo(startHour, startMinute), tokyo(endHour, endMinute), {}, {}};
}

AgentBlock::EventDraft draftAt(int startHour, int startMinute, int endHour, int endMinute,
                               std::vector<AgentBlock::AgendaItem> sameDay = {}) {
  return {"企画会議", tokyo(startHour, startMinute), tokyo(endHour, endMinute), "仕事", {}, {}, std::move(sameDay), ""};
}

class EventTimelineTest : public testing::Test {
 protected:
  ScopedZone zone_{"Asia/Tokyo"};
};

TEST_F(EventTimelineTest, WindowRunsFromTheHourBeforeToAfterTheEnd) {
  struct Case {
    int sh, sm, eh, em;
    int firstHour;
    int hours;
  };
  const Case cases[] = {
      {10, 0, 11, 0, 9, 3}, {10, 30, 11, 15, 9, 4}, {0, 20, 0, 40, 0, 3}, {21, 0, 23, 30, 20, 4},  // capped at midnight
      {9, 0, 17, 0, 8, 10}, {23, 0, 23, 59, 22, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sh) + ":" + std::to_string(c.sm));
    // The end is rounded up to a full hour and one more is added: 10:30 to 11:15 gives 09:00 to
    // 13:00, four hours. At least three hours are shown, even past midnight, so 23:00 to 23:59
    // starts at 22:00 and still gets three.
    const TimelineWindow window = timelineWindow(draftAt(c.sh, c.sm, c.eh, c.em));
    EXPECT_EQ(window.start, tokyo(c.firstHour, 0));
    EXPECT_EQ(window.hours, c.hours);
  }
}

TEST_F(EventTimelineTest, WindowStartInASkippedHourMovesToTheNextValidTime) {
  // Replaces the fixture's Tokyo zone for this body and hands it back before zone_ is destroyed.
  ScopedZone newYork("America/New_York");
  // 2026-03-08: clocks jump from 02:00 to 03:00, so the hour before 03:30 does not exist.
  AgentBlock::EventDraft d = draftAt(0, 0, 0, 0);
  d.start = at("America/New_York", "2026-03-08 3:30");
  d.end = at("America/New_York", "2026-03-08 4:00");
  const TimelineWindow window = timelineWindow(d);
  EXPECT_EQ(window.start, at("America/New_York", "2026-03-08 3:00"));
  EXPECT_EQ(window.hours, 3);
}

TEST_F(EventTimelineTest, OnlyEventsThatReallyOverlapConflict) {
  const auto touching = item("後の予定", 11, 0, 12, 0);
  const auto overlapping = item("かぶる予定", 10, 59, 12, 0);
  const auto before = item("前の予定", 9, 0, 10, 0);
  const auto inside = item("中の予定", 10, 15, 10, 30);
  // Sharing an endpoint is no overlap: one event starts at 11:00 as the draft ends, another ends
  // at 10:00 as it starts. The results keep the order of the input list.
  const auto conflicts = overlappingEvents(draftAt(10, 0, 11, 0, {touching, overlapping, before, inside}));
  ASSERT_EQ(conflicts.size(), 2U);
  EXPECT_EQ(conflicts[0].id, overlapping.id);
  EXPECT_EQ(conflicts[1].id, inside.id);
}

TEST_F(EventTimelineTest, SlotsAreClippedToTheGridAndAtLeastSixteenTall) {
  const TimelineWindow window = timelineWindow(draftAt(10, 0, 11, 0));  // 09:00, three hours
  struct Case {
    const char* name;
    int sh, sm, eh, em;
    std::optional<TimelineSlot> slot;
  };
  // A slot sits one point below its hour line and is two points shorter than its time span. For
  // 10:00 to 11:00, y is 6 + 34 + 1 = 41 and the height 34 - 2 = 32. Clipping comes before the
  // minimum: 8:30 to 9:30 keeps half an hour, 17 - 2 = 15, which is raised to 16.
  const Case cases[] = {
      {"the draft", 10, 0, 11, 0, TimelineSlot{41, 32}},
      {"ten minutes", 10, 0, 10, 10, TimelineSlot{41, 16}},
      {"clipped at the top", 8, 30, 9, 30, TimelineSlot{7, 16}},
      {"clipped at the bottom", 11, 0, 14, 0, TimelineSlot{75, 32}},
      {"before the window", 7, 0, 8, 0, std::nullopt},
      {"ends at the window start", 8, 0, 9, 0, std::nullopt},
      {"after the window", 12, 0, 13, 0, std::nullopt},
      {"end before start", 11, 0, 10, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto slot = timelineSlot(tokyo(c.sh, c.sm), tokyo(c.eh, c.em), window, kHour, kInset);
    ASSERT_EQ(slot.has_value(), c.slot.has_value());
    if (!slot) continue;
    EXPECT_NEAR(slot->y, c.slot->y, 1e-9);
    EXPECT_NEAR(slot->height, c.slot->height, 1e-9);
  }
}

}  // namespace event_timeline_test
}  // namespace koravo
