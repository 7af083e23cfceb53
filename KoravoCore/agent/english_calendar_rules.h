// The English request rules for the calendar: a look at the calendar ("what's on my calendar tomorrow",
// "am I free next week") and a new event ("schedule a sync with Ken tomorrow at 3pm for 30 minutes").
#pragma once

#include "KoravoCore/agent/english_agent_request.h"
#include "KoravoCore/agent/english_agent_rules.h"

#include <unicode/calendar.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::EnglishAgentRules {

// Shown when an event would have no name.
inline constexpr std::string_view missingTitleMessage = "予定の名前が分かりませんでした";

// Both take the normalised request; days are reckoned in `calendar` against `now`.
// A ViewCalendar request, or nothing.
std::optional<EnglishAgentRequest> viewCalendar(std::string_view normalized, AgentInstant now,
                                                const icu::Calendar& calendar);
// A CreateEvent request, an Unsupported one with the reason the event cannot be made, or nothing.
std::optional<EnglishAgentRequest> createEvent(std::string_view normalized, AgentInstant now,
                                               const icu::Calendar& calendar);

// "A", "A and B", "A, B and C".
std::string joinedNames(const std::vector<std::string>& names);

}  // namespace koravo::EnglishAgentRules
