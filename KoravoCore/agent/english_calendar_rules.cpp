/*
 * Decides whether a normalised request looks at the calendar or adds to it, and works out the span
 * or the event. A look is recognised by its wording, then given a range of whole days or the rest
 * of the current one. A new event is read by subtraction: calendar, invitation, date, length and
 * people are cut from the text in turn, and what remains becomes the title. Dates come from
 * EnglishDate::parse, whose remainder feeds the later steps, so the order of the cuts matters. An
 * empty result means the request is not of that kind, while Unsupported carries a message for the
 * user.
 */
#include "KoravoCore/agent/english_calendar_rules.h"

#include "KoravoCore/agent/calendar_days.h"
#include "KoravoCore/agent/english_date.h"
#include "KoravoCore/agent/english_rule_text.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/locid.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace koravo::EnglishAgentRules {
namespace {

using text::FixedPattern;
using Label = EnglishAgentRequest::CalendarLabel;

// The longest event a spoken duration may give; anything longer is not a duration anyone meant.
constexpr double kLongestDurationSeconds = 366.0 * 24 * 3600;

// The text with one match cut out and what stood around it joined.
std::string cutOut(const icu::UnicodeString& t, const text::PatternMatch& m) {
  icu::UnicodeString out(t);
  out.remove(m.start, m.end - m.start);
  return text::toUtf8(out);
}

// Holds the worded amounts kDuration accepts, in lower case. A word added to the pattern but not
// here would count as 1.
const std::map<std::string, double, std::less<>>& durationWords() {
  static const std::map<std::string, double, std::less<>> table{
      {"a", 1}, {"an", 1}, {"one", 1}, {"two", 2}, {"three", 3}, {"half a", 0.5}, {"half an", 0.5},
  };
  return table;
}

// Empty pieces are kept, so n separators give n + 1 pieces; splitNames drops the empty ones.
std::vector<icu::UnicodeString> splitAt(const icu::UnicodeString& s, const icu::UnicodeString& separator) {
  std::vector<icu::UnicodeString> pieces;
  int32_t start = 0;
  for (int32_t at; (at = s.indexOf(separator, start)) >= 0; start = at + separator.length()) {
    pieces.emplace_back(s, start, at - start);
  }
  pieces.emplace_back(s, start);
  return pieces;
}

// "Ana Lopez, Ben and Chloe" as three names.
std::vector<std::string> splitNames(const icu::UnicodeString& names) {
  std::vector<std::string> out;
  for (const icu::UnicodeString& piece : splitAt(names, u",")) {
    // The spaces around "and" keep a name like "Amanda" whole. In "Ben, and Chloe" the second
    // piece is " and Chloe", which splits into an empty part and "Chloe".
    for (const icu::UnicodeString& part : splitAt(piece, u" and ")) {
      const icu::UnicodeString trimmed = text::trimmedSpacesAndTabs(part);
      if (!trimmed.isEmpty()) out.push_back(text::toUtf8(trimmed));
    }
  }
  return out;
}

}  // namespace

std::string joinedNames(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names.front();
  std::string out;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    out += (i == 0 ? "" : ", ") + names[i];
  }
  return out + " and " + names.back();
}

// Checks run from refusal to recognition to range. The range phrases are tried before the general
// date parser because they stand for spans, where the parser gives a single instant.
std::optional<EnglishAgentRequest> viewCalendar(std::string_view normalized, AgentInstant now,
                                                const icu::Calendar& calendar) {
  static const FixedPattern kCalendarWord(
      u"(?i)\\b(?:calendar|schedule|agenda|events?|meetings?|appointments?|plans|day look|day looks)\\b");
  static const FixedPattern kQuestion(
      u"(?i)^(?:what(?:'s| is| do i have| have i got| am i doing| are my)|whats|do i have|have i got|"
      u"am i (?:free|busy)|is there anything|are there any|how (?:does|is) my|tell me|read|check|show(?: me)?|view|"
      u"list|see|look at|display|what's on|anything on|is my)\\b");
  static const FixedPattern kOpenCalendarApp(
      u"(?i)^(?:open|launch|start|bring up|pull up|fire up|switch to|go to|take me to|run|load)\\s+"
      u"(?:the\\s+|my\\s+)?(?:google\\s+)?calendar(?:\\s+app)?$");
  static const FixedPattern kAdd(u"(?i)^(?:add|put|schedule|create|book|block|set up|make|new|plan|set)\\b");
  static const FixedPattern kFreeTime(
      u"(?i)^(?:am i (?:free|busy|available)|what am i doing|what do i have|what have i got|do i have anything|"
      u"anything on)\\b");
  static const FixedPattern kNextWeek(u"(?i)\\bnext\\s+week\\b");
  static const FixedPattern kThisWeek(u"(?i)\\b(?:this\\s+week|the\\s+week|rest of the week)\\b");
  static const FixedPattern kDayAfterTomorrow(u"(?i)\\bday\\s+after\\s+tomorrow\\b");
  static const FixedPattern kTomorrow(u"(?i)\\btomorrow\\b");
  static const FixedPattern kToday(u"(?i)\\b(?:today|tonight)\\b");

  if (agent::tooLongForASpokenRequest(normalized)) {
    return std::nullopt;
  }
  const icu::UnicodeString t = text::toUnicodeString(normalized);
  // Opening the calendar application and adding an entry share words with a look at the calendar,
  // so they are ruled out first. "schedule a sync" starts with a verb here, though "schedule" is
  // also a calendar word.
  if (kOpenCalendarApp.found(t) || kAdd.found(t)) {
    return std::nullopt;
  }
  if (!(kCalendarWord.found(t) && kQuestion.found(t)) && !kFreeTime.found(t)) {
    return std::nullopt;
  }

  agent::DayReckoner days(calendar);
  const agent::CalendarDay today = days.dayOf(now);
  // Counts in calendar days and not in blocks of 24 hours, so the result is a midnight even across
  // a clock change.
  const auto dayStart = [&](int64_t offset) { return days.at(days.addDays(today, offset), 0, 0); };
  // Weekdays count from Sunday 1 to Saturday 7. On Wednesday (4) this gives 5 days to Monday, on
  // Sunday (1) it gives 1. On Monday (2) it gives 0, raised to 7 because the coming Monday is
  // meant.
  int64_t toMonday = (9 - days.weekday(today)) % 7;
  if (toMonday == 0) toMonday = 7;

  using Kind = Label::Kind;
  const auto view = [](AgentInstant from, AgentInstant to, Label label) {
    return EnglishAgentRequest{EnglishAgentRequest::ViewCalendar{from, to, label}};
  };
  // From a Wednesday, next week runs from day 5 up to day 12.
  if (kNextWeek.found(t)) return view(dayStart(toMonday), dayStart(toMonday + 7), Label::of(Kind::NextWeek));
  // Starts at now and not at midnight, so what is already over this week stays out; today's view
  // does the same.
  if (kThisWeek.found(t)) return view(now, dayStart(toMonday), Label::of(Kind::ThisWeek));
  // Has to come before the test for "tomorrow", which also matches inside "day after tomorrow".
  if (kDayAfterTomorrow.found(t)) return view(dayStart(2), dayStart(3), Label::of(Kind::DayAfterTomorrow));
  if (kTomorrow.found(t)) return view(dayStart(1), dayStart(2), Label::of(Kind::Tomorrow));
  if (kToday.found(t)) return view(now, dayStart(1), Label::of(Kind::Today));
  if (const auto parsed = EnglishDate::parse(normalized, now, calendar)) {
    // Only the day of the parsed instant is used: "on Friday at 3pm" shows the whole of Friday.
    const agent::CalendarDay day = days.dayOf(parsed->date);
    const AgentInstant start = days.at(day, 0, 0);
    return view(start, days.at(days.addDays(day, 1), 0, 0), Label::on(start));
  }
  return view(now, dayStart(1), Label::of(Kind::Today));
}

// Traced: "schedule a sync with Ken tomorrow at 3pm for 30 minutes" loses its verb, then gives
// 15:00 tomorrow and leaves "a sync with Ken for 30 minutes". The length sets the end to 15:30,
// Ken goes to the people, and "a sync" becomes "[MTG] Sync with Ken".
std::optional<EnglishAgentRequest> createEvent(std::string_view normalized, AgentInstant now,
                                               const icu::Calendar& calendar) {
  static const FixedPattern kVerb(
      u"(?i)^(?:add|put|schedule|create|book|block(?: off| out)?|set up|setup|make|plan|set|new|put in)\\s+"
      u"(?<rest>.+)$");
  static const FixedPattern kNotHere(u"(?i)^(?:an?\\s+|the\\s+|new\\s+)*(?:reminder|email|e-?mail|message|text)\\b");
  static const FixedPattern kNotAnEvent(
      u"(?i)^(?:an?\\s+|the\\s+|new\\s+)*(?:note|pr|pull request|issue|task|todo|to-?do|tab|window|file|folder|"
      u"document|doc)\\b");
  static const FixedPattern kCalendar(
      u"(?i)\\s*(?:to|on|in|onto|into|for)\\s+(?:(?:my|the|our)\\s+)?"
      u"(?:(?<name>keltrap|morvane|business|personal|private)\\s+)?calendar\\b");
  static const FixedPattern kInvite(u"(?i)\\b(?:invite|invites|inviting)\\b");
  static const FixedPattern kInviteThem(
      u"(?i)[,]?\\s*(?:and\\s+)?invite\\s+(?:them|him|her|everyone|everybody|the team)(?:\\s+too)?");
  static const FixedPattern kDuration(
      u"(?i)\\s*\\bfor\\s+(?<n>\\d+(?:\\.\\d+)?|an?|one|two|three|half an?)\\s*(?<unit>hours?|hrs?|minutes?|mins?)\\b");
  static const FixedPattern kPeople(
      u"\\s*\\bwith\\s+(?<names>[A-Z][\\p{L}'’\\-]*(?:\\s+[A-Z][\\p{L}'’\\-]*)?"
      u"(?:(?:\\s*,\\s*|\\s+and\\s+|\\s*,\\s*and\\s+)[A-Z][\\p{L}'’\\-]*(?:\\s+[A-Z][\\p{L}'’\\-]*)?)*)");
  static const FixedPattern kCalled(u"(?i)\\b(?:called|named|titled|labeled)\\s+[\"“]?(?<name>.+?)[\"”]?$");
  static const FixedPattern kLeadingKind(
      u"(?i)^(?:an?\\s+|the\\s+|new\\s+)*(?:event|appointment|entry|block)?\\s*(?:an?\\s+|the\\s+)?");
  static const FixedPattern kLeadingArticles(u"(?i)^(?:an?\\s+|the\\s+|my\\s+|new\\s+)+");
  static const FixedPattern kTrailingWord(u"(?i)\\s+(?:on|at|for|to|in|with|and)$");
  static const FixedPattern kMeetingWord(
      u"(?i)\\b(?:meeting|review|sync|stand-?up|1:1|one[- ]on[- ]one|call|interview|catch[- ]?up|demo|kick-?off|"
      u"retro|retrospective|planning|discussion|workshop|session|check-?in|brainstorm)\\b");

  if (agent::tooLongForASpokenRequest(normalized)) return std::nullopt;
  const auto verb = text::firstMatch(kVerb, text::toUnicodeString(normalized));
  if (!verb) return std::nullopt;
  icu::UnicodeString r = *verb->groups[1];
  // Reminders and messages are recognised but answered with a message; the nouns in kNotAnEvent
  // give an empty result instead.
  if (kNotHere.found(r)) return EnglishAgentRequest{EnglishAgentRequest::Unsupported{std::string(unsupportedMessage)}};
  if (kNotAnEvent.found(r)) return std::nullopt;

  std::optional<std::string> calendarName;
  // Cut before the date is read so that the calendar's name does not reach the title: "lunch on my
  // calendar tomorrow at noon" becomes "lunch tomorrow at noon". Without a name the phrase is
  // still cut and calendarName stays empty.
  if (const auto m = text::firstMatch(kCalendar, r)) {
    if (m->groups[1]) {
      calendarName = text::toUtf8(text::lowerCased(*m->groups[1]));
      if (calendarName == "private") calendarName = "personal";
    }
    r = text::toUnicodeString(cutOut(r, *m));
  }
  // The flag is read before "invite them" is cut out, as the word may be gone afterwards.
  const bool invite = kInvite.found(r);
  r = kInviteThem.replaceAll(r, icu::UnicodeString());

  const auto parsed = EnglishDate::parse(text::toUtf8(r), now, calendar);
  if (!parsed) return std::nullopt;
  // parse fills in a default hour when no time was said, so hasTime has to be checked before the
  // date is used.
  if (!parsed->hasTime) {
    return EnglishAgentRequest{EnglishAgentRequest::Unsupported{std::string(missingTimeMessage)}};  // no all-day events
  }
  const AgentInstant start = parsed->date;
  // One hour unless a range such as "3 to 5pm" gave an end; a range also wins over a spoken
  // length.
  AgentInstant end = parsed->end.value_or(start + std::chrono::seconds(3600));
  icu::UnicodeString x = text::toUnicodeString(parsed->remainder);

  if (!parsed->end) {
    if (const auto m = text::firstMatch(kDuration, x)) {
      const std::string n = text::toUtf8(text::lowerCased(*m->groups[1]));
      double amount = 1;
      // Digits may carry a fraction: "1.5 hours" is 1.5 * 3600 = 5400 seconds. Words go through
      // the table, so "half an hour" is 0.5 * 3600 = 1800.
      if (!n.empty() && n[0] >= '0' && n[0] <= '9') {
        amount = std::strtod(n.c_str(), nullptr);
      } else if (const auto word = durationWords().find(n); word != durationWords().end()) {
        amount = word->second;
      }
      const bool hours = text::toUtf8(text::lowerCased(*m->groups[2])).starts_with("h");
      const double seconds = amount * (hours ? 3600.0 : 60.0);
      // Has to stand before llround: a long run of digits can turn into infinity or a value that
      // does not fit the integer.
      if (!std::isfinite(seconds) || seconds > kLongestDurationSeconds) {
        return std::nullopt;  // "for 99999999 hours" is no event length
      }
      // Milliseconds keep the fraction of a length that is not a whole number of seconds.
      end = start + std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000)));
      x = text::toUnicodeString(cutOut(x, *m));
    }
  }

  std::vector<std::string> people;
  // The pattern heeds case, since a capital is what marks a name: "with Ken" gives a person, "with
  // the design team" stays in the title.
  if (const auto m = text::firstMatch(kPeople, x)) {
    people = splitNames(*m->groups[1]);
    x = text::toUnicodeString(cutOut(x, *m));
  }

  icu::UnicodeString title = x;
  // An explicit name replaces everything else that was left, and its quotes are dropped.
  if (const auto m = text::firstMatch(kCalled, x)) {
    title = *m->groups[1];
  }
  // Kind and articles go first, then one preposition left hanging by the cuts. "an event" shrinks
  // to nothing here, which leads to the missing-title message when no people were named.
  title = kLeadingKind.replaceAll(title, icu::UnicodeString());
  title = kLeadingArticles.replaceAll(title, icu::UnicodeString());
  title = kTrailingWord.replaceAll(title, icu::UnicodeString());
  std::string tidy = trimmedOf(text::toUtf8(title), u" ,.;\"“”");

  if (tidy.empty() && people.empty()) {
    return EnglishAgentRequest{EnglishAgentRequest::Unsupported{std::string(missingTitleMessage)}};
  }
  // People without a title make a meeting: "schedule with Ken tomorrow at 3pm" becomes "[MTG]
  // Meeting with Ken".
  bool meeting = true;
  if (tidy.empty()) {
    tidy = "Meeting";
  } else {
    // Tested before the people are appended, so a name cannot turn "lunch" into a meeting.
    meeting = kMeetingWord.found(text::toUnicodeString(tidy));
    icu::UnicodeString u = text::toUnicodeString(tidy);
    // Moves by a code point so that a surrogate pair is not split. The tail is taken from the
    // untouched copy because upper-casing may lengthen the first letter.
    const int32_t firstEnd = u.moveIndex32(0, 1);
    icu::UnicodeString first(u, 0, firstEnd);
    first.toUpper(icu::Locale::getRoot());
    tidy = text::toUtf8(first + icu::UnicodeString(u, firstEnd));
  }
  if (!people.empty()) tidy += " with " + joinedNames(people);
  if (meeting) tidy = "[MTG] " + tidy;
  return EnglishAgentRequest{EnglishAgentRequest::CreateEvent{tidy, start, end, people, invite, calendarName}};
}

}  // namespace koravo::EnglishAgentRules
