// A language model's reading of a spoken meeting request, trusted only where the utterance bears it
// out: every value must have been said, a negated or reported request yields nothing, and dates are
// read again from the user's own words. Beside it, the search terms for finding the meeting meant.
#pragma once

#include "KoravoCore/agent/meeting_request.h"

#include <unicode/calendar.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koravo {

struct MeetingMeaning {
  // An empty text means the model gave no value.
  std::string action;   // "none", "create", "open", "copy", "show", "unclear"
  std::string target;   // a raw MeetingRequest::Source value
  std::string time;     // the day phrase as said
  std::string clock;    // the clock-time phrase as said
  std::string title;
  std::string person;
  std::string service;  // not trusted: the service is read from the utterance
  std::string account;
  std::string profile;
  bool scheduled = false;
  bool invite = false;
  std::string afterwards;  // for a new meeting: "open", "copy" or "show"
  std::string evidence;    // the words of the utterance that carry the request
  bool operator==(const MeetingMeaning&) const = default;

  // Nothing when the model read no request, the request was not said, is negated or reported, or
  // names a value the utterance does not contain. `missing` names what must still be asked.
  static std::optional<MeetingRequest> request(const MeetingMeaning& meaning, std::string_view utterance,
                                               AgentInstant now, const icu::Calendar& calendar);

  // The value trimmed, when it is not empty and the utterance contains it.
  static std::optional<std::string> evidenceOf(std::string_view value, std::string_view utterance);
  // False for a prohibition, a message to pass on, an intention or a report.
  static bool isAffirmative(std::string_view text);
  // Zoom before Meet; "meeting" is not Meet.
  static std::optional<MeetingLink::Service> serviceIn(std::string_view text);
  // The operation word kept only when the utterance has a word for it ("open" falls back to "show",
  // "copy" and "create" to "unclear"); other words unchanged.
  static std::string verifiedOperation(std::string_view word, std::string_view utterance);
  // The hours (start, end) of a named part of the day: morning 0–12, afternoon 12–18, evening 18–24.
  static std::optional<std::pair<int, int>> dayPart(std::string_view text);
  // Full-width digits and colon made ASCII; kanji numerals before 時, 分, 月 or 日 made decimal.
  static std::string normalizedNumbers(std::string_view text);
};

namespace MeetingSearch {

// Title words worth searching for: without the person, date words and generic meeting words; nothing
// when only generic words remain or the words were not said.
std::optional<std::string> titleQuery(std::string_view title, std::string_view utterance, bool exact,
                                      const std::optional<std::string>& person);
// The name, when it was said and is not a generic word.
std::optional<std::string> participantQuery(std::string_view name, std::string_view utterance);
// Whether an event's title has the title words and one of its attendees is the participant (by any of
// the participant's `names`, or the participant as said), ignoring honorifics, notes in brackets and spaces.
bool matches(std::string_view eventTitle, const std::vector<std::string>& attendees,
             const std::optional<std::string>& titleQuery, const std::optional<std::string>& participant,
             const std::vector<std::string>& names);

}  // namespace MeetingSearch

}  // namespace koravo
