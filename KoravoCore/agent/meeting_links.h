// The meetings a request means in a list of calendar entries, and Google Meet and Zoom links found in
// texts.
#pragma once

#include "KoravoCore/agent/japanese_date.h"

#include <unicode/calendar.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

namespace MeetingSchedule {

struct Entry {
  std::string id;
  std::optional<AgentInstant> start;
  std::optional<AgentInstant> end;
  bool allDay = false;
  bool cancelled = false;
  bool declined = false;
  bool operator==(const Entry&) const = default;
};

// current: every meeting in progress; otherwise the next meeting(s), all those tied at the earliest start.
std::vector<Entry> candidates(const std::vector<Entry>& entries, bool current, AgentInstant now);
// The meetings running at the selected time, preferring those that start exactly then; without a time,
// those touching the selected day.
std::vector<Entry> candidates(const std::vector<Entry>& entries, const JapaneseDate::Parsed& selection,
                              const icu::Calendar& calendar);

}  // namespace MeetingSchedule

struct MeetingLink {
  enum class Service { Meet, Zoom };
  Service service = Service::Meet;
  std::string url;
  bool operator==(const MeetingLink&) const = default;

  static std::optional<Service> serviceFromRawValue(std::string_view raw);
  static std::string_view rawValue(Service service);

  // Only https links on the default port, without user information, of a Meet code or a Zoom meeting.
  static std::optional<MeetingLink> fromUrl(std::string_view url);
  // Every meeting link in the texts, each URL once, in order of first appearance.
  static std::vector<MeetingLink> links(const std::vector<std::string>& texts);
};

std::string decodeHTMLEntities(std::string_view text);

namespace MeetingProfileMatch {

struct Profile {
  std::string id;     // the browser's profile identifier
  std::string label;  // its display name
  std::string email;  // the account signed in
  bool operator==(const Profile&) const = default;
};

// The mail domains that the organisation words stand for; an empty domain matches no profile.
struct AliasDomains {
  std::string keltrap;
  std::string morvane;
  std::string work;
  std::string consumer;
};

// Profiles whose id, e-mail or label is the said name (ignoring case); only when there are none, the
// profiles whose e-mail domain is the one an organisation word (「ビジネス」, "private") stands for.
std::vector<Profile> match(std::string_view said, const std::vector<Profile>& profiles, const AliasDomains& domains);

}  // namespace MeetingProfileMatch

}  // namespace koravo
