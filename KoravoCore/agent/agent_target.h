// Who a Japanese message request is for (「田中さんにLINEで…」, 「開発チームのグループに…」): the names as
// heard and whether a group conversation is meant.
#pragma once

#include "KoravoCore/agent/japanese_date.h"
#include "KoravoCore/agent/people_directory.h"

#include <unicode/calendar.h>

#include <string>
#include <string_view>
#include <vector>

namespace koravo {

struct AgentTarget {
  // As they stand in the request, honorifics included; empty means the conversation of the latest message.
  std::vector<std::string> names;
  bool group = false;

  bool operator==(const AgentTarget&) const = default;

  static const AgentTarget latest;
  bool isLatest() const { return names.empty(); }

  // Date words decide which pieces of the request are no names; they are read against `now` in `calendar`
  // (the caller's clock and calendar: the rules read none of their own).
  static AgentTarget extract(std::string_view request, const PeopleDirectory& people, AgentInstant now,
                             const icu::Calendar& calendar);

  // A person of the directory, or a word ending in a personal honorific or title.
  static bool isPersonName(std::string_view text, const PeopleDirectory& people);

  // In the language of this run.
  std::string label() const;
};

}  // namespace koravo
