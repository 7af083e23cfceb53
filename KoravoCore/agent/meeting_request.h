// What the agent understood from a spoken request about an online meeting link: make a Meet or Zoom
// link (perhaps with a calendar event), or show, copy or open the link of an existing meeting.
#pragma once

#include "KoravoCore/agent/japanese_date.h"
#include "KoravoCore/agent/meeting_links.h"

#include <unicode/calendar.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koravo {

struct MeetingRequest {
  enum class Source { Create, Next, Current, Recent, Specified, Search, Unspecified };
  enum class Operation { Show, Copy, Open };

  struct Creation {
    std::string title;
    AgentInstant start;
    AgentInstant end;
    std::vector<std::string> people;  // the invitees as said
    bool invite = false;
    bool operator==(const Creation&) const = default;
  };

  struct Window {
    AgentInstant start;
    std::chrono::milliseconds duration{0};
    bool operator==(const Window&) const = default;
  };

  Source source = Source::Unspecified;
  Operation operation = Operation::Show;
  std::optional<std::string> account;         // as said
  std::optional<std::string> browserProfile;  // as said
  std::optional<MeetingLink::Service> service;
  bool scheduled = false;  // a new link also gets a calendar event
  std::optional<JapaneseDate::Parsed> selection;
  std::optional<Window> window;
  std::optional<std::string> titleQuery;
  std::optional<std::string> participantQuery;
  std::optional<std::string> missing;  // "time", "title", "target" or "operation"
  std::optional<Creation> creation;

  bool operator==(const MeetingRequest&) const = default;

  static std::optional<Source> sourceFromRawValue(std::string_view raw);
  static std::string_view rawValue(Source source);
  static std::optional<Operation> operationFromRawValue(std::string_view raw);
  static std::string_view rawValue(Operation operation);

  // Nothing for a text that is no meeting-link request, or one that says not to do it.
  static std::optional<MeetingRequest> parse(std::string_view text, AgentInstant now, const icu::Calendar& calendar);

  // The date and time a meeting request names (「昨日の会議」, 「来週の金曜10時」, "yesterday's meeting"),
  // Japanese or English; nothing when none is named or the named one is impossible (「2月30日」, 「25時」).
  static std::optional<JapaneseDate::Parsed> parseTime(std::string_view text, AgentInstant now,
                                                       const icu::Calendar& calendar);

  // The account and the browser profile named in the text; with `allowLeadingAccount`, a leading
  // 「〜で」 phrase also names the account.
  static std::pair<std::optional<std::string>, std::optional<std::string>> parseAccountAndProfile(
      std::string_view text, bool allowLeadingAccount);

  // The text without its trailing meeting-service phrase (「、Google Meetも付けて」), account phrases
  // turned into calendar phrases; a text far longer than any spoken request comes back unchanged.
  static std::string strippingServicePhrases(std::string_view text);
};

}  // namespace koravo
