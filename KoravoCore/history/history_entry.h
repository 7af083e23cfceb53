// One outcome of a dictation session as the history keeps it, with the JSON form of the history file.
#pragma once

#include "KoravoCore/support/clock.h"
#include "KoravoCore/support/uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

struct HistoryEntry {
  enum class Kind { dictation, edit, cancelled, failed, undone, agent };
  // Where a session failed; `blank`: nothing was heard.
  enum class Stage { microphone, recognition, insertion, editing, agent, blank };

  // Whole milliseconds.
  struct Timing {
    std::optional<std::int64_t> recognize;
    std::optional<std::int64_t> format;
    std::optional<std::int64_t> insert;
    std::int64_t total = 0;  // from the key release to the inserted text
    friend bool operator==(const Timing&, const Timing&) = default;
  };

  Uuid id;  // also names the entry's audio file
  WallTime date;
  Kind kind = Kind::dictation;
  std::optional<std::string> app;
  std::string heard;
  std::string text;
  std::optional<std::string> original;
  std::optional<std::string> note;
  bool hasAudio = false;
  std::optional<Stage> stage;
  std::optional<Timing> timing;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;

  static std::string_view rawValue(Kind kind);
  static std::string_view rawValue(Stage stage);

  // Absent optional fields are left out; the date is written in whole UTC seconds.
  nlohmann::json toJson() const;
  // Strict: a missing or mistyped required key, an unknown kind or stage, or a date not written as
  // "YYYY-MM-DDThh:mm:ssZ" gives none, with the reason in `error` when given.
  static std::optional<HistoryEntry> fromJson(const nlohmann::json& json, std::string* error = nullptr);

  // "YYYY-MM-DDThh:mm:ssZ" of the second the time falls in, and back.
  static std::string formatDate(WallTime date);
  static std::optional<WallTime> parseDate(std::string_view text);
};

// The history file: a compact JSON array, newest first. Bytes that are not valid UTF-8 are written as
// U+FFFD: one such entry must not keep every later record off the disk.
std::string encodeHistoryEntries(const std::vector<HistoryEntry>& entries);
// None when any entry cannot be decoded (the whole list is refused), with the reason in `error`.
std::optional<std::vector<HistoryEntry>> decodeHistoryEntries(std::string_view bytes, std::string* error = nullptr);

}  // namespace koravo
