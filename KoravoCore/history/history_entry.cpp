/*
 * Converts entries to and from the JSON of the history file, and dates to and from UTC text.
 * Decoding runs in two passes: a Reader fetches the keys and remembers the first that is missing
 * or mistyped, and only when there is none are the id, date, kind and stage strings turned into
 * values. One bad entry ends the decoding of the list, so what toJson writes must stay within what
 * fromJson accepts.
 */
#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/support/bounded_json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <ctime>

namespace koravo {
namespace {

using Json = nlohmann::json;

// Indexed by the value of Kind, so the order must follow the enum. These strings stand in saved
// files: with one renamed, a file holding the old word would be refused whole.
constexpr std::array<std::string_view, 6> kKinds = {"dictation", "edit", "cancelled", "failed", "undone", "agent"};
// Same rule for Stage: the position is the enum value.
constexpr std::array<std::string_view, 6> kStages = {"microphone", "recognition", "insertion", "editing", "agent", "blank"};

// The reverse of rawValue: the index of the matching string becomes the enum value, so "edit" at
// index 1 gives Kind::edit. The match is exact, case included.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& raws, std::string_view raw) {
  for (std::size_t i = 0; i < N; ++i) {
    if (raws[i] == raw) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

// Reads one entry; every failure names the key, as a decoding error of the whole file would.
class Reader {
 public:
  explicit Reader(const Json& object) : object_(object) {}

  // A key holding null counts as absent. The pointer leads into the object being read and lives no
  // longer than it.
  const Json* find(const char* key) const {
    auto it = object_.find(key);
    return (it == object_.end() || it->is_null()) ? nullptr : &*it;
  }
  std::string requiredString(const char* key) {
    const Json* v = find(key);
    if (v == nullptr || !v->is_string()) return fail(key), std::string();
    return v->get<std::string>();
  }
  // Absent is fine, but a value of another type is an error and not treated as absent.
  std::optional<std::string> optionalString(const char* key) {
    const Json* v = find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) return fail(key), std::nullopt;
    return v->get<std::string>();
  }
  std::optional<std::int64_t> optionalInteger(const char* key) {
    const Json* v = find(key);
    if (v == nullptr) return std::nullopt;
    // A number written with a fraction, such as 12.0, is stored as a floating-point value and
    // refused.
    if (!v->is_number_integer()) return fail(key), std::nullopt;
    return v->get<std::int64_t>();
  }
  // Keeps the first failure only, so reading can go on after it and fromJson checks once at the
  // end.
  void fail(const char* key) {
    if (error_.empty()) error_ = std::string("missing or invalid value for key \"") + key + "\"";
  }
  const std::string& error() const { return error_; }

 private:
  const Json& object_;
  std::string error_;
};

}  // namespace

std::string_view HistoryEntry::rawValue(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }
std::string_view HistoryEntry::rawValue(Stage stage) { return kStages[static_cast<std::size_t>(stage)]; }

std::string HistoryEntry::formatDate(WallTime date) {
  // floor and not a cast: half a second before 1970 must fall in 1969-12-31T23:59:59Z, where
  // truncation toward zero would give 1970-01-01T00:00:00Z.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::optional<WallTime> HistoryEntry::parseDate(std::string_view text) {
  // Exactly "YYYY-MM-DDThh:mm:ssZ".
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    // A d in the shape takes an ASCII digit, any other character only itself, so number() below
    // can subtract '0' unchecked.
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    int n = 0;
    for (std::size_t i = at; i < at + length; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: "2024-03" becomes 124 and 2.
  tm.tm_year = number(0, 4) - 1900;
  tm.tm_mon = number(5, 2) - 1;
  tm.tm_mday = number(8, 2);
  tm.tm_hour = number(11, 2);
  tm.tm_min = number(14, 2);
  tm.tm_sec = number(17, 2);
  // timegm rewrites its argument, so the fields as read are kept for comparison. "23:59:60" comes
  // back as 00:00:00 of the next day and is refused.
  const std::tm asGiven = tm;
  const std::time_t t = timegm(&tm);
  // timegm normalises out-of-range fields (February 30th); such a date was not a date.
  if (tm.tm_year != asGiven.tm_year || tm.tm_mon != asGiven.tm_mon || tm.tm_mday != asGiven.tm_mday ||
      tm.tm_hour != asGiven.tm_hour || tm.tm_min != asGiven.tm_min || tm.tm_sec != asGiven.tm_sec) {
    return std::nullopt;
  }
  // The clock counts nanoseconds in 64 bits (years 1677 to 2262); a date beyond that would wrap
  // into another century, and could make fresh audio look expired.
  using std::chrono::seconds;
  // Rounded inwards, so both limits are whole seconds that the clock can hold and the conversion
  // below cannot overflow.
  static const auto earliest = std::chrono::ceil<seconds>(WallTime::min()).time_since_epoch().count();
  static const auto latest = std::chrono::floor<seconds>(WallTime::max()).time_since_epoch().count();
  if (t < earliest || t > latest) return std::nullopt;
  return WallTime(seconds(t));
}

Json HistoryEntry::toJson() const {
  Json j = Json::object();
  j["id"] = id.toString();
  j["date"] = formatDate(date);
  j["kind"] = std::string(rawValue(kind));
  if (app) j["app"] = *app;
  j["heard"] = heard;
  j["text"] = text;
  if (original) j["original"] = *original;
  if (note) j["note"] = *note;
  j["hasAudio"] = hasAudio;
  if (stage) j["stage"] = std::string(rawValue(*stage));
  if (timing) {
    Json t = Json::object();
    if (timing->recognize) t["recognize"] = *timing->recognize;
    if (timing->format) t["format"] = *timing->format;
    if (timing->insert) t["insert"] = *timing->insert;
    // total is the one timing field that fromJson requires, so it is written unconditionally.
    t["total"] = timing->total;
    j["timing"] = std::move(t);
  }
  return j;
}

std::optional<HistoryEntry> HistoryEntry::fromJson(const Json& json, std::string* error) {
  auto failWith = [&](std::string reason) -> std::optional<HistoryEntry> {
    if (error != nullptr) *error = std::move(reason);
    return std::nullopt;
  };
  if (!json.is_object()) return failWith("an entry is not an object");
  Reader r(json);
  HistoryEntry e;

  // A failed read yields an empty string and is noted in r; none of these strings is used until
  // the error check below.
  const std::string id = r.requiredString("id");
  const std::string date = r.requiredString("date");
  const std::string kind = r.requiredString("kind");
  e.app = r.optionalString("app");
  e.heard = r.requiredString("heard");
  e.text = r.requiredString("text");
  e.original = r.optionalString("original");
  e.note = r.optionalString("note");
  const Json* hasAudio = r.find("hasAudio");
  if (hasAudio == nullptr || !hasAudio->is_boolean()) r.fail("hasAudio");
  const auto stage = r.optionalString("stage");
  if (const Json* timing = r.find("timing")) {
    if (!timing->is_object()) {
      r.fail("timing");
    } else {
      // A Reader of its own, so total is looked up inside timing. Its failure is returned at once,
      // ahead of one that r may already hold.
      Reader t(*timing);
      Timing value;
      value.recognize = t.optionalInteger("recognize");
      value.format = t.optionalInteger("format");
      value.insert = t.optionalInteger("insert");
      const auto total = t.optionalInteger("total");
      if (!total) t.fail("total");
      if (!t.error().empty()) return failWith(t.error());
      value.total = *total;
      e.timing = value;
    }
  }
  // Past this check the required keys are present with the right type, which makes the later
  // dereference of hasAudio valid.
  if (!r.error().empty()) return failWith(r.error());

  const auto uuid = Uuid::fromString(id);
  if (!uuid) return failWith("invalid UUID \"" + id + "\"");
  e.id = *uuid;
  const auto parsedDate = parseDate(date);
  if (!parsedDate) return failWith("invalid date \"" + date + "\"");
  e.date = *parsedDate;
  const auto parsedKind = fromRaw<Kind>(kKinds, kind);
  if (!parsedKind) return failWith("unknown kind \"" + kind + "\"");
  e.kind = *parsedKind;
  if (stage) {
    const auto parsedStage = fromRaw<Stage>(kStages, *stage);
    if (!parsedStage) return failWith("unknown stage \"" + *stage + "\"");
    e.stage = parsedStage;
  }
  e.hasAudio = hasAudio->get<bool>();
  return e;
}

std::string encodeHistoryEntries(const std::vector<HistoryEntry>& entries) {
  Json array = Json::array();
  for (const auto& e : entries) array.push_back(e.toJson());
  return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<HistoryEntry>> decodeHistoryEntries(std::string_view bytes, std::string* error) {
  const Json json = parseBoundedJson(bytes);
  if (json.is_discarded()) {
    if (error != nullptr) *error = "the data is not valid JSON";
    return std::nullopt;
  }
  if (!json.is_array()) {
    if (error != nullptr) *error = "the data is not a list of entries";
    return std::nullopt;
  }
  std::vector<HistoryEntry> entries;
  entries.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    std::string reason;
    auto e = HistoryEntry::fromJson(json[i], &reason);
    if (!e) {
      if (error != nullptr) *error = "entry " + std::to_string(i) + ": " + reason;
      return std::nullopt;
    }
    entries.push_back(std::move(*e));
  }
  return entries;
}

}  // namespace koravo
