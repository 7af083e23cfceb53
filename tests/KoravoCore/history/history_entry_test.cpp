/*
 * Checks the JSON form of a history entry in both directions, for a single entry and for the
 * stored list. Many cases start from fullEntry(), which sets every field, and then remove or
 * damage something. Reading is strict: a required value that is absent or of the wrong type is
 * refused with a message, and one bad entry refuses the whole list.
 */
#include "KoravoCore/history/history_entry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace koravo {
namespace {

using Json = nlohmann::json;

// The optional from parseDate is dereferenced unchecked, so iso has to be a valid date within the
// clock's range.
WallTime at(const char* iso) { return *HistoryEntry::parseDate(iso); }

HistoryEntry fullEntry() {
  HistoryEntry e;
  e.id = *Uuid::fromString("0F0E0D0C-0B0A-4908-8706-050403020100");
  e.date = at("2026-12-16T07:30:05Z");
  e.kind = HistoryEntry::Kind::failed;
  e.app = "Editor";
  e.heard = "えーと明日";
  e.text = "明日";
  e.original = "before";
  e.note = "note";
  e.hasAudio = true;
  e.stage = HistoryEntry::Stage::insertion;
  // The second value stays unset to show that an absent part of the timing is left out of the JSON
  // as well.
  e.timing = HistoryEntry::Timing{12, std::nullopt, 30, 456};
  return e;
}

TEST(HistoryEntryJson, WritesEveryPresentFieldAndLeavesAbsentOnesOut) {
  EXPECT_EQ(fullEntry().toJson(), Json::parse(R"({
      "id": "0F0E0D0C-0B0A-4908-8706-050403020100", "date": "2026-12-16T07:30:05Z", "kind": "failed",
      "app": "Editor", "heard": "えーと明日", "text": "明日", "original": "before", "note": "note",
      "hasAudio": true, "stage": "insertion", "timing": {"recognize": 12, "insert": 30, "total": 456}})"));

  HistoryEntry bare = fullEntry();
  bare.app.reset();
  bare.original.reset();
  bare.note.reset();
  bare.stage.reset();
  bare.timing.reset();
  // nlohmann::json keeps object keys sorted, so dump() writes them in alphabetical order and the
  // text can be compared as it stands.
  EXPECT_EQ(bare.toJson().dump(),
            R"({"date":"2026-12-16T07:30:05Z","hasAudio":true,"heard":"えーと明日","id":"0F0E0D0C-0B0A-4908-8706-050403020100","kind":"failed","text":"明日"})");

  const auto decoded = decodeHistoryEntries(encodeHistoryEntries({fullEntry(), bare}));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (std::vector<HistoryEntry>{fullEntry(), bare}));
}

// The first two dates are the last and first whole seconds that fit a signed 64-bit count of
// nanoseconds from 1970. Arithmetic that goes even one second further out would overflow.
TEST(HistoryEntryJson, DatesAtTheEdgesOfTheClockComeBackUnchanged) {
  for (const char* text : {"2262-04-11T23:47:16Z", "1677-09-21T00:12:44Z", "1970-01-01T00:00:00Z"}) {
    SCOPED_TRACE(text);
    const auto date = HistoryEntry::parseDate(text);
    ASSERT_TRUE(date);
    EXPECT_EQ(HistoryEntry::formatDate(*date), text);
  }
}

TEST(HistoryEntryJson, DatesKeepWholeSecondsOnly) {
  HistoryEntry e = fullEntry();
  // The 999 milliseconds are cut off, not rounded up to second 06.
  e.date += std::chrono::milliseconds(999);
  const auto back = HistoryEntry::fromJson(e.toJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->date, at("2026-12-16T07:30:05Z"));
}

// A change made to the JSON of a full entry, and whether the result still decodes.
struct DecodeCase {
  const char* name;
  std::function<void(Json&)> change;
  bool decodes;
};

TEST(HistoryEntryJson, DecodesStrictly) {
  // An optional key may be absent or null, but a value of the wrong type is refused even there.
  // Dates need whole seconds and a closing Z. A well-formed date such as the last day of 9999 is
  // refused because it lies beyond the clock, instead of wrapping round to another date.
  const DecodeCase cases[] = {
      {"unchanged", [](Json&) {}, true},
      {"no optional keys", [](Json& j) { for (auto k : {"app", "original", "note", "stage", "timing"}) j.erase(k); }, true},
      {"null optional", [](Json& j) { j["app"] = nullptr; }, true},
      {"lower-case id", [](Json& j) { j["id"] = "0f0e0d0c-0b0a-4908-8706-050403020100"; }, true},
      {"timing with total only", [](Json& j) { j["timing"] = Json{{"total", 5}}; }, true},
      {"no hasAudio", [](Json& j) { j.erase("hasAudio"); }, false},
      {"hasAudio as number", [](Json& j) { j["hasAudio"] = 1; }, false},
      {"no heard", [](Json& j) { j.erase("heard"); }, false},
      {"null text", [](Json& j) { j["text"] = nullptr; }, false},
      {"unknown kind", [](Json& j) { j["kind"] = "typed"; }, false},
      {"unknown stage", [](Json& j) { j["stage"] = "keyboard"; }, false},
      {"app as number", [](Json& j) { j["app"] = 3; }, false},
      {"timing without total", [](Json& j) { j["timing"] = Json{{"recognize", 5}}; }, false},
      {"timing with a fraction", [](Json& j) { j["timing"] = Json{{"total", 5.5}}; }, false},
      {"invalid id", [](Json& j) { j["id"] = "not-a-uuid"; }, false},
      {"date with a fraction", [](Json& j) { j["date"] = "2026-12-16T07:30:05.250Z"; }, false},
      {"date with an offset", [](Json& j) { j["date"] = "2026-12-16T16:30:05+09:00"; }, false},
      {"impossible date", [](Json& j) { j["date"] = "2026-02-30T07:30:05Z"; }, false},
      {"date as number", [](Json& j) { j["date"] = 1; }, false},
      {"last representable second", [](Json& j) { j["date"] = "2262-04-11T23:47:16Z"; }, true},
      {"first representable second", [](Json& j) { j["date"] = "1677-09-21T00:12:44Z"; }, true},
      {"date after the clock's range", [](Json& j) { j["date"] = "2262-04-11T23:47:17Z"; }, false},
      {"date before the clock's range", [](Json& j) { j["date"] = "1677-09-21T00:12:43Z"; }, false},
      {"last day of year 9999", [](Json& j) { j["date"] = "9999-12-31T23:59:59Z"; }, false},
      {"year 0000", [](Json& j) { j["date"] = "0000-01-01T00:00:00Z"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh copy, so the changes do not add up.
    Json j = fullEntry().toJson();
    c.change(j);
    std::string error;
    const auto e = HistoryEntry::fromJson(j, &error);
    EXPECT_EQ(e.has_value(), c.decodes) << error;
    if (!c.decodes) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(HistoryEntryJson, OneBadEntryRefusesTheWholeList) {
  Json list = Json::array({fullEntry().toJson(), fullEntry().toJson()});
  list[1].erase("hasAudio");
  std::string error;
  EXPECT_FALSE(decodeHistoryEntries(list.dump(), &error));
  // The index in the message counts from 0, so the second entry is entry 1.
  EXPECT_EQ(error, "entry 1: missing or invalid value for key \"hasAudio\"");
  EXPECT_FALSE(decodeHistoryEntries("{}"));
  EXPECT_FALSE(decodeHistoryEntries("[1"));
  // These brackets balance, yet nesting 100,000 deep is refused as invalid; following it by
  // recursion could exhaust the stack.
  EXPECT_FALSE(decodeHistoryEntries(std::string(100'000, '[') + std::string(100'000, ']'), &error));
  EXPECT_EQ(error, "the data is not valid JSON");
  // An empty list is a valid result, distinct from the empty optional of a failure.
  EXPECT_EQ(decodeHistoryEntries("[]"), std::vector<HistoryEntry>{});
}

}  // namespace
}  // namespace koravo
