/*
 * Checks a model's reading of an utterance against the user's own words and builds a meeting
 * request from what holds. request gives up when the quoted evidence is absent or negated, or when
 * a quoted field was not said; then it settles operation, time, source and what is missing, in
 * that order, since the source depends on the time. Dates come from rules over the normalised
 * utterance, and from the model's words only when those rules see nothing. MeetingSearch cleans
 * title and participant queries and tests events against them.
 */
#include "KoravoCore/agent/meeting_meaning.h"

#include "KoravoCore/agent/calendar_days.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/standard_contains.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>

namespace koravo {
namespace {

constexpr uint32_t kIgnoreCase = UREGEX_CASE_INSENSITIVE;

std::string trimmed(std::string_view s) { return text::toUtf8(text::trimmedWhiteSpace(text::toUnicodeString(s))); }

// Covers more than refusals: reported speech such as と言われ and plans that end in するつもりです count too,
// as they ask for nothing now.
const text::FixedPattern& negation() {
  static const text::FixedPattern p(
      u"しないで|作らない|発行しない|開かない|コピーしない|作る必要はない|(?i)do not|don't|not to|"
      u"(?:と|って).{0,20}(?:言われ|伝えて|送って)|(?:考えています|する予定です|するつもりです)$|"
      u"(?i)\\b(?:was told|planning to|intend to)\\b");
  return p;
}

int kanjiDigit(char16_t c) {
  switch (c) {
    case u'零':
    case u'〇':
      return 0;
    case u'一':
      return 1;
    case u'二':
      return 2;
    case u'三':
      return 3;
    case u'四':
      return 4;
    case u'五':
      return 5;
    case u'六':
      return 6;
    case u'七':
      return 7;
    case u'八':
      return 8;
    case u'九':
      return 9;
    default:
      return -1;
  }
}

// The decimal text of a run of kanji numerals, or nothing when it stays as said.
std::optional<icu::UnicodeString> kanjiNumber(const icu::UnicodeString& run) {
  int32_t tens = 0;
  int32_t tenAt = -1;
  for (int32_t i = 0; i < run.length(); ++i) {
    if (run.charAt(i) == u'十') {
      ++tens;
      tenAt = i;
    }
  }
  // One 十 splits the run into tens and units; a missing side counts as 1 ten or 0 units. 十五 gives
  // 15, 二十 gives 20 and 二十三 gives 23.
  if (tens == 1) {
    int tensValue = 1;
    int units = 0;
    if (tenAt > 0) {
      tensValue = kanjiDigit(run.charAt(0));
    }
    if (tenAt + 1 < run.length()) {
      units = kanjiDigit(run.charAt(tenAt + 1));
    }
    if (tensValue < 0 || units < 0) {
      return std::nullopt;
    }
    return icu::UnicodeString::fromUTF8(std::to_string(tensValue * 10 + units));
  }
  if (run.length() == 1) {
    const int d = kanjiDigit(run.charAt(0));
    return d < 0 ? std::nullopt : std::optional(icu::UnicodeString::fromUTF8(std::to_string(d)));
  }
  // Digits are read by position, so 二〇二五 gives 2025. A run of several 十 and nothing else collects
  // no digits and stays as said.
  std::string digits;
  for (int32_t i = 0; i < run.length(); ++i) {
    if (const int d = kanjiDigit(run.charAt(i)); d >= 0) {
      digits.push_back(static_cast<char>('0' + d));
    }
  }
  const auto first = digits.find_first_not_of('0');
  if (digits.empty()) {
    return std::nullopt;
  }
  // Read as a whole number: leading zeros go; a run too long for any number stays as said.
  const std::string number = first == std::string::npos ? "0" : digits.substr(first);
  if (number.size() > 18) {
    return std::nullopt;
  }
  return icu::UnicodeString::fromUTF8(number);
}

// A literal text as a pattern: every ASCII character that means something to the regex engine escaped.
icu::UnicodeString literalPattern(const icu::UnicodeString& s) {
  static constexpr std::u16string_view special = u"\\^$.|?*+()[]{}#-&~/ ";
  icu::UnicodeString out;
  for (int32_t i = 0; i < s.length(); ++i) {
    const char16_t c = s.charAt(i);
    if (special.find(c) != std::u16string_view::npos) {
      out.append(u'\\');
    }
    out.append(c);
  }
  return out;
}

bool equalIgnoringCase(const icu::UnicodeString& a, std::u16string_view b) {
  return a.caseCompare(icu::UnicodeString(b.data(), static_cast<int32_t>(b.size())), U_FOLD_CASE_DEFAULT) == 0;
}

template <std::size_t N>
bool isOneOf(const icu::UnicodeString& word, const std::array<std::u16string_view, N>& words) {
  for (const auto w : words) {
    if (equalIgnoringCase(word, w)) {
      return true;
    }
  }
  return false;
}

// Words that do not tell which meeting is meant; titleQuery drops a title made only of them. The
// size must equal the number of words: a larger one would add empty entries, and an empty piece
// would then count as generic.
constexpr std::array<std::u16string_view, 30> kGenericMeetingWords{
    u"会議",         u"ミーティング",   u"打ち合わせ", u"打合せ",   u"ミート",         u"Meet",
    u"Zoom",         u"リンク",         u"参加先",     u"参加リンク", u"それ",         u"やつ",
    u"会議の参加リンク", u"会議のURL",  u"接続先",     u"ミートのリンク", u"Meetのリンク", u"Zoomのリンク",
    u"meeting",      u"event",          u"link",       u"URL",      u"that",           u"クリップボード",
    u"clipboard",    u"コピー",         u"Chrome",     u"クローム", u"ブラウザ",       u"browser",
};

constexpr std::array<std::u16string_view, 7> kGenericParticipants{u"参加者", u"会議", u"ミーティング", u"それ",
                                                                  u"ミート", u"Meet", u"Zoom"};

}  // namespace

// The model may only quote: a value not found in the utterance counts as absent. The result is
// trimmed, so spaces around a quote do not reach the request.
std::optional<std::string> MeetingMeaning::evidenceOf(std::string_view value, std::string_view utterance) {
  std::string v = trimmed(value);
  if (v.empty() || !text::standardContains(utterance, v)) {
    return std::nullopt;
  }
  return v;
}

bool MeetingMeaning::isAffirmative(std::string_view s) { return !negation().found(text::toUnicodeString(s)); }

std::optional<MeetingLink::Service> MeetingMeaning::serviceIn(std::string_view s) {
  // The lookarounds exclude ASCII letters only: "meeting" does not name Meet, while Zoomで names
  // Zoom although kana follows directly.
  static const text::FixedPattern zoom(u"(?i)(?<![A-Za-z])zoom(?![A-Za-z])|ズーム");
  static const text::FixedPattern meet(u"(?i)(?<![A-Za-z])meet(?![A-Za-z])|ミート");
  const icu::UnicodeString u = text::toUnicodeString(s);
  // Zoom wins when both are named, so request also declines to create a meeting then.
  if (zoom.found(u)) return MeetingLink::Service::Zoom;
  if (meet.found(u)) return MeetingLink::Service::Meet;
  return std::nullopt;
}

// Lowers an operation that the user's words do not support: open falls back to show, which still
// answers, while copy and create become unclear. Other words pass through unchecked.
std::string MeetingMeaning::verifiedOperation(std::string_view word, std::string_view utterance) {
  static const text::FixedPattern open(
      u"Chrome|クローム|ブラウザ|開(?:い|く|け)|飛(?:ん|ぶ|べ)|アクセス|入って(?:ください|[、。？！?]|$)|入りたい|"
      u"参加して|つないで|繋いで|\\b(?:open|browser|launch|navigate|join)\\b",
      kIgnoreCase);
  static const text::FixedPattern copy(u"コピー|クリップボード|\\b(?:copy|clipboard)\\b", kIgnoreCase);
  static const text::FixedPattern create(
      u"用意|準備|作(?:っ|る|成)|発行|生成|立て|セットアップ|\\b(?:create|prepare|make|generate|setup)\\b", kIgnoreCase);
  const icu::UnicodeString u = text::toUnicodeString(utterance);
  if (word == "open") return open.found(u) ? "open" : "show";
  if (word == "copy") return copy.found(u) ? "copy" : "unclear";
  if (word == "create") return create.found(u) ? "create" : "unclear";
  return std::string(word);
}

// Gives the first and last hour; 24 means midnight at the end of the day, which request converts
// separately. 朝 and 夜 count only before の, に or から or at the end, so 朝食 is no time of day. The
// earliest part in the day wins when several are named.
std::optional<std::pair<int, int>> MeetingMeaning::dayPart(std::string_view s) {
  static const text::FixedPattern morning(u"午前|今朝|朝(?:の|に|から|$)|(?i)\\bmorning\\b");
  static const text::FixedPattern afternoon(u"午後|(?i)\\bafternoon\\b");
  static const text::FixedPattern evening(u"夕方|今夜|今晩|夜(?:の|に|から|$)|(?i)\\b(?:evening|tonight)\\b");
  const icu::UnicodeString u = text::toUnicodeString(s);
  if (morning.found(u)) return std::pair{0, 12};
  if (afternoon.found(u)) return std::pair{12, 18};
  if (evening.found(u)) return std::pair{18, 24};
  return std::nullopt;
}

std::string MeetingMeaning::normalizedNumbers(std::string_view s) {
  // Only numerals before a unit are rewritten: 十二月二十四日 becomes 12月24日, while 一緒 stays.
  static const text::FixedPattern kanjiRun(u"[零〇一二三四五六七八九十]+(?=時|分|月|日)");
  icu::UnicodeString u = text::toUnicodeString(s);
  for (int32_t i = 0; i < u.length(); ++i) {
    const char16_t c = u.charAt(i);
    // These are the full-width digits and colon, each 0xFEE0 above its ASCII form: 0xFF13 becomes
    // 0x33, the digit 3. The length does not change, so the loop index stays valid.
    if (c >= 0xFF10 && c <= 0xFF1A) {
      u.setCharAt(i, static_cast<char16_t>(c - 0xFEE0));
    }
  }
  struct Run {
    int32_t start;
    int32_t end;
  };
  std::vector<Run> runs;
  auto m = kanjiRun.matcher(u);
  UErrorCode status = U_ZERO_ERROR;
  while (m->find(status) && U_SUCCESS(status)) {
    runs.push_back({m->start(status), m->end(status)});
  }
  // Last to first, so the earlier ranges stay where they were found.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (const auto number = kanjiNumber(icu::UnicodeString(u, it->start, it->end - it->start))) {
      u.replace(it->start, it->end - it->start, *number);
    }
  }
  return text::toUtf8(u);
}

std::optional<MeetingRequest> MeetingMeaning::request(const MeetingMeaning& meaning, std::string_view utterance,
                                                      AgentInstant now, const icu::Calendar& calendar) {
  static const text::FixedPattern dateWords(
      u"[0-9]+(?:時|:|月|日|年)|先々週|先週|今週|来週|再来週|(?i)\\b(?:last|this|next) week\\b");
  static const text::FixedPattern clockWords(u"\\d+(?:時|:)|(?i)\\b(?:at|around)\\s+\\d|\\b(?:am|pm|noon|midnight)\\b");

  if (meaning.action == "none" || agent::tooLongForASpokenRequest(utterance)) {
    return std::nullopt;
  }
  if (meaning.action == "create" && serviceIn(utterance) == MeetingLink::Service::Zoom) {
    return std::nullopt;  // Zoom meetings are not made here
  }
  const auto evidence = evidenceOf(meaning.evidence, utterance);
  // Negation is judged on the evidence alone, so コピーしないで開いて can still pass when the model quotes
  // 開いて.
  if (!evidence || !isAffirmative(*evidence)) {
    return std::nullopt;
  }
  for (const std::string* field : {&meaning.time, &meaning.clock, &meaning.title, &meaning.person, &meaning.account,
                                   &meaning.profile}) {
    if (!field->empty() && !evidenceOf(*field, utterance)) {
      return std::nullopt;  // the model named something the user did not say
    }
  }

  const bool create = meaning.action == "create";
  MeetingRequest r;
  r.source = create ? MeetingRequest::Source::Create
                    : MeetingRequest::sourceFromRawValue(meaning.target).value_or(MeetingRequest::Source::Unspecified);
  // For a new meeting the source already says that it is created, so the operation is what happens
  // to it afterwards. A word that operationFromRawValue does not know becomes Show.
  r.operation = MeetingRequest::operationFromRawValue(
                    verifiedOperation(create ? meaning.afterwards : meaning.action, utterance))
                    .value_or(MeetingRequest::Operation::Show);
  r.account = evidenceOf(meaning.account, utterance);
  r.browserProfile = evidenceOf(meaning.profile, utterance);
  r.titleQuery = evidenceOf(meaning.title, utterance);
  r.participantQuery = evidenceOf(meaning.person, utterance);
  r.service = serviceIn(utterance);
  r.scheduled = create && meaning.scheduled;

  const std::string normalized = normalizedNumbers(utterance);
  const auto saidTime = MeetingRequest::parseTime(normalized, now, calendar);
  const bool saidDateWords = dateWords.found(text::toUnicodeString(normalized));
  std::optional<std::string> timeText;
  // Once the user's words show a date, a day part or a date word, the whole utterance is read and
  // the model's time fields are set aside. Otherwise those fields, already proved to be quotes,
  // are joined with a space.
  if (!saidTime && !dayPart(utterance) && !saidDateWords) {
    if (!meaning.time.empty() || !meaning.clock.empty()) {
      std::string joined;
      for (const std::string* field : {&meaning.time, &meaning.clock}) {
        if (const auto said = evidenceOf(*field, utterance)) {
          joined += (joined.empty() ? "" : " ") + *said;
        }
      }
      timeText = joined;
    }
  } else {
    timeText = std::string(utterance);
  }
  if (timeText) {
    const std::string t = normalizedNumbers(*timeText);
    r.selection = MeetingRequest::parseTime(t, now, calendar);
    // A day part becomes a window only when no clock time is said: 明日の午後 gives 12:00 to 18:00 of
    // that day, whereas 午後3時 keeps its selection. Without a readable date, the day is that of now.
    if (const auto part = dayPart(*timeText); part && !clockWords.found(text::toUnicodeString(t))) {
      agent::DayReckoner days(calendar);
      const agent::CalendarDay day = days.dayOf(r.selection ? r.selection->date : now);
      const AgentInstant start = days.at(day, part->first, 0);
      const AgentInstant end =
          part->second == 24 ? days.at(days.addDays(day, 1), 0, 0) : days.at(day, part->second, 0);
      r.window = MeetingRequest::Window{start, end - start};
      r.selection.reset();
    }
    if (!r.selection && !r.window) {
      r.missing = "time";
    }
    // By now a window may have been built around today: if the rules cannot read 来週 in 来週の午後, it
    // would stand for this afternoon.
    if (saidDateWords && !saidTime) {
      // The user said a date or time that the rules cannot read: ask rather than guess.
      r.selection.reset();
      r.window.reset();
      r.missing = "time";
    }
  }

  const bool hasTime = r.selection || r.window;
  // A time outranks the target the model chose; title and participant stay in the request beside
  // it.
  if (!create && hasTime) {
    r.source = MeetingRequest::Source::Specified;
  }
  // A time for a new meeting implies a calendar entry, even if the model did not say so, unless
  // the user said 予定なし.
  if (create && hasTime && std::string_view(utterance).find("予定なし") == std::string_view::npos) {
    r.scheduled = true;
  }
  const bool hasQuery = r.titleQuery || r.participantQuery;
  // Runs after the time is settled, because the time can change the source. A title or participant
  // turns Recent and Unspecified into a search. The target is reported missing only when nothing
  // else is, so an unreadable time is not hidden.
  switch (r.source) {
    case MeetingRequest::Source::Recent:
    case MeetingRequest::Source::Unspecified:
      if (hasQuery) {
        r.source = MeetingRequest::Source::Search;
      } else if (r.source == MeetingRequest::Source::Unspecified && !r.missing) {
        r.missing = "target";
      }
      break;
    case MeetingRequest::Source::Specified:
      if (!hasTime) r.missing = "time";
      break;
    case MeetingRequest::Source::Search:
      if (!hasQuery && !hasTime && !r.missing) r.missing = "target";
      break;
    default:
      break;
  }
  // Stands after the switch so that it replaces a missing time or target.
  if (meaning.action == "unclear") {
    r.missing = "operation";
  }
  // The title is reported missing before the time. A day or a window is not enough, as the entry
  // needs an exact start: 明日の午後 leaves the time missing. The end is 3600 seconds, one hour, after
  // the start.
  if (r.scheduled) {
    if (!r.titleQuery) {
      r.missing = "title";
    } else if (!r.selection || !r.selection->hasTime) {
      r.missing = "time";
    } else {
      r.creation = MeetingRequest::Creation{
          *r.titleQuery, r.selection->date, r.selection->date + std::chrono::seconds(3600),
          r.participantQuery ? std::vector{*r.participantQuery} : std::vector<std::string>{}, meaning.invite};
    }
  }
  return r;
}

namespace MeetingSearch {

// Takes out of the title what says with whom or when and keeps the words to search for: with 田中 as
// person, 田中さんとの定例 becomes 定例. An exact title skips all of this.
std::optional<std::string> titleQuery(std::string_view title, std::string_view utterance, bool exact,
                                      const std::optional<std::string>& person) {
  static const text::FixedPattern leadingWords(u"^(今日|昨日|明日|さっき|次|午後|午前|夕方|今夜|その|それ|直前)(?:の)?");
  if (title.empty() || agent::tooLongForASpokenRequest(title) || agent::tooLongForASpokenRequest(utterance) ||
      !text::standardContains(utterance, title)) {
    return std::nullopt;
  }
  if (exact) {
    return text::toUtf8(text::toUnicodeString(title));  // as given, but always valid UTF-8
  }
  icu::UnicodeString x = text::trimmedWhiteSpace(text::toUnicodeString(title));
  if (person) {
    // The name is escaped so that a bracket or dot in it is matched as text. Should the pattern
    // not compile, the title goes on unchanged.
    const icu::UnicodeString pattern = u"^" + literalPattern(text::toUnicodeString(*person)) +
                                       u"(?:さん|くん|君|氏|様|ちゃん)?(?:との|と)\\s*";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, status));
    if (U_SUCCESS(status)) {
      std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(x, status));
      if (U_SUCCESS(status)) {
        x = m->replaceFirst(icu::UnicodeString(), status);
      }
    }
  }
  // Kanji numerals become digits before date phrases are removed. A word such as 次 or さっき left in
  // front goes next, and any の still at an edge is trimmed last.
  x = text::toUnicodeString(
      JapaneseDate::removingDatePhrases(MeetingMeaning::normalizedNumbers(text::toUtf8(x))));
  x = leadingWords.replaceAll(x, icu::UnicodeString());
  x = text::toUnicodeString(text::trimmedBy(text::toUtf8(x), [](char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == U'の';
  }));
  if (x.isEmpty()) {
    return std::nullopt;
  }
  // The title is dropped only if each piece between の is generic: Zoomのリンク goes, 営業の会議 stays
  // because of 営業. After the last piece start is one past the length, which ends the loop.
  bool allGeneric = true;
  for (int32_t start = 0; start <= x.length();) {
    int32_t at = x.indexOf(u'の', start);
    if (at < 0) at = x.length();
    if (!isOneOf(icu::UnicodeString(x, start, at - start), kGenericMeetingWords)) {
      allGeneric = false;
      break;
    }
    start = at + 1;
  }
  if (allGeneric) {
    return std::nullopt;
  }
  std::string out = text::toUtf8(x);
  // Rewritten numerals, or a phrase cut from the middle, can leave text that the user never said
  // in that form; such a query is dropped.
  if (!text::standardContains(utterance, out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> participantQuery(std::string_view name, std::string_view utterance) {
  if (name.empty() || !text::standardContains(utterance, name) ||
      isOneOf(text::toUnicodeString(name), kGenericParticipants)) {
    return std::nullopt;
  }
  return text::toUtf8(text::toUnicodeString(name));  // untrimmed, but always valid UTF-8
}

// Title and participant must both match where given; with neither, every event matches. names,
// when not empty, take the place of the participant, and one of them found in one attendee is
// enough.
bool matches(std::string_view eventTitle, const std::vector<std::string>& attendees,
             const std::optional<std::string>& titleQuery, const std::optional<std::string>& participant,
             const std::vector<std::string>& names) {
  static const text::FixedPattern bracketed(u"[（(][^）)]*[）)]");
  static const text::FixedPattern honorific(u"(さん|くん|君|氏|様|ちゃん)$");
  static const text::FixedPattern spaces(u"[\\s　]");
  if (titleQuery && !text::standardContains(eventTitle, *titleQuery)) {
    return false;
  }
  if (!participant) {
    return true;
  }
  const auto clean = [](const std::string& name) {
    // Brackets go first, because an honorific is removed only at the very end: 田中 太郎様（営業） loses
    // the bracket, then 様, then the space, and becomes 田中太郎.
    icu::UnicodeString s = bracketed.replaceAll(text::toUnicodeString(name), icu::UnicodeString());
    s = honorific.replaceAll(s, icu::UnicodeString());
    return text::toUtf8(spaces.replaceAll(s, icu::UnicodeString()));
  };
  const std::vector<std::string>& wanted = names.empty() ? std::vector{*participant} : names;
  for (const std::string& name : wanted) {
    const std::string cleanName = clean(name);
    for (const std::string& attendee : attendees) {
      // The attendee must contain the wanted name, so 田中 finds 田中太郎 but not the other way round.
      if (text::standardContains(clean(attendee), cleanName)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace MeetingSearch
}  // namespace koravo
