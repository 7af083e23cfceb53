/*
 * Reads a spoken sentence, Japanese or English, into a MeetingRequest by matching fixed patterns,
 * with no state kept between calls except the patterns, which are static locals built on first
 * use. The main path refuses overlong, negated and non-request sentences first, then settles
 * service, source, operation, account, browser profile and scheduling in that order. Two helpers
 * work on text outside that path: one reads just the account and profile, the other cuts a Meet
 * phrase from a sentence. Each entry point checks the length before it runs a pattern.
 */
#include "KoravoCore/agent/meeting_request.h"

#include "KoravoCore/agent/calendar_days.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <array>

namespace koravo {
namespace {

constexpr uint32_t kIgnoreCase = UREGEX_CASE_INSENSITIVE;

// The order must follow enum Source, because the index is cast to the enum and back. Inserting a
// value in only one of the two lists shifts the names after it.
constexpr std::array<std::string_view, 7> kSourceNames{"create", "next",      "current",    "recent",
                                                       "specified", "search", "unspecified"};
// Same rule as above, for enum Operation.
constexpr std::array<std::string_view, 3> kOperationNames{"show", "copy", "open"};

// Takes group 1, not the whole match; a group that took no part in the match counts as nothing.
std::optional<std::string> firstCapture(const text::FixedPattern& pattern, const icu::UnicodeString& text) {
  const auto m = text::firstMatch(pattern, text);
  if (!m || m->groups.size() < 2 || !m->groups[1]) {
    return std::nullopt;
  }
  return text::toUtf8(*m->groups[1]);
}

// The part after the last 「、」, and of that the part after the last 「リンクを」: where a browser
// profile phrase stands in 「明日の会議のリンクを、会社のChromeで開いて」.
icu::UnicodeString profilePiece(const icu::UnicodeString& text) {
  icu::UnicodeString piece = text;
  if (const int32_t comma = piece.lastIndexOf(u'、'); comma >= 0) {
    piece = icu::UnicodeString(piece, comma + 1);
  }
  const icu::UnicodeString link(u"リンクを");
  if (const int32_t at = piece.lastIndexOf(link); at >= 0) {
    piece = icu::UnicodeString(piece, at + link.length());
  }
  return piece;
}

}  // namespace

// The comparison is exact and case-sensitive, so "Next" yields nothing.
std::optional<MeetingRequest::Source> MeetingRequest::sourceFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kSourceNames.size(); ++i) {
    if (kSourceNames[i] == raw) {
      return static_cast<Source>(i);
    }
  }
  return std::nullopt;
}

// at() throws std::out_of_range for a value outside the enum instead of reading past the array.
std::string_view MeetingRequest::rawValue(Source source) { return kSourceNames.at(static_cast<std::size_t>(source)); }

std::optional<MeetingRequest::Operation> MeetingRequest::operationFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
    if (kOperationNames[i] == raw) {
      return static_cast<Operation>(i);
    }
  }
  return std::nullopt;
}

std::string_view MeetingRequest::rawValue(Operation operation) {
  return kOperationNames.at(static_cast<std::size_t>(operation));
}

std::optional<MeetingRequest> MeetingRequest::parse(std::string_view input, AgentInstant now,
                                                    const icu::Calendar& calendar) {
  // Ending marks must go first, since requestJa is anchored to the end: 「開いて。」 would otherwise not
  // count as a request.
  static const text::FixedPattern trailingPunctuation(u"[。.!！?？]+$");
  static const text::FixedPattern negation(u"(しないで|作らない|発行しない|付けない|つけない|don't|do not|not to)",
                                           kIgnoreCase);
  // The service word must come before the verb, with anything between them.
  static const text::FixedPattern createJa(
      u"(?:Meet|ミート).*(?:発行して|作って|作成して|生成して|付けて|つけて|付ける|つける)", kIgnoreCase);
  static const text::FixedPattern createEn(u"^(?:please )?(?:create|make|generate|schedule|add)\\b.*\\bmeet\\b",
                                           kIgnoreCase);
  // The verb must close the sentence, with at most one polite ending after it: 「開いてください」 passes, a
  // verb in mid-sentence does not.
  static const text::FixedPattern requestJa(
      u"(?:して|作って|付けて|つけて|開いて|コピー|貼って|ちょうだい|教えて|見せて|出して)"
      u"(?:ー|〜|ください|くれる|ほしい|欲しい|お願い|お願いします)?$",
      kIgnoreCase);
  static const text::FixedPattern requestEn(
      u"^(?:please )?(?:create|make|generate|schedule|add|copy|open|show|give|get)\\b", kIgnoreCase);
  static const text::FixedPattern zoom(u"zoom|ズーム", kIgnoreCase);
  // "meeting" names no service: read as Meet it would hide the Zoom meeting that was asked for.
  static const text::FixedPattern meet(u"(?<![A-Za-z])meet(?![A-Za-z])|ミート", kIgnoreCase);
  static const text::FixedPattern next(u"次の|next", kIgnoreCase);
  static const text::FixedPattern current(u"今の|いまの|current", kIgnoreCase);
  static const text::FixedPattern recent(u"さっき|作った|そのリンク|それのリンク|that.*link|just created|last.*meeting",
                                         kIgnoreCase);
  static const text::FixedPattern linkWord(u"リンク|URL|url|link", kIgnoreCase);
  static const text::FixedPattern meetingWord(
      u"予定|会議|ミーティング|打ち合わせ|meeting|event|そのリンク|それのリンク|that.*link", kIgnoreCase);
  static const text::FixedPattern open(u"開いて|\\bopen\\b", kIgnoreCase);
  static const text::FixedPattern copy(u"コピー|\\bcopy\\b", kIgnoreCase);
  // The capture is lazy so that の falls to the optional group: 「会社のアカウントで」 gives 会社.
  static const text::FixedPattern accountJa(u"([^、\\s]+?)(?:の)?(?:アカウント|カレンダー)(?:で|に|から)", kIgnoreCase);
  static const text::FixedPattern accountEn(u"(?:with|using|from|on) (?:the )?([\\w@.-]+)(?: account| calendar)",
                                            kIgnoreCase);
  static const text::FixedPattern accountLabel(
      u"^(Keltrap|Morvane|Business|Private|Personal|ケルトラップ|モルヴァーン|ビジネス|個人|プライベート)(?:で|の)",
      kIgnoreCase);
  static const text::FixedPattern chrome(u"Chrome|クローム", kIgnoreCase);
  static const text::FixedPattern profileJa(u"([^\\s]+?)の(?:Chrome|クローム)", kIgnoreCase);
  static const text::FixedPattern profileEn(u"in (?:the )?([\\w@.-]+)(?:'s)? Chrome", kIgnoreCase);
  static const text::FixedPattern withoutEvent(u"予定なし|without (?:an? )?(?:event|calendar)", kIgnoreCase);
  static const text::FixedPattern scheduleJa(u"予定|明日|今日|来週|[0-9０-９]+時", kIgnoreCase);
  static const text::FixedPattern scheduleEn(u"\\b(tomorrow|today|at [0-9]|schedule|add)\\b", kIgnoreCase);

  if (agent::tooLongForASpokenRequest(input)) {
    return std::nullopt;
  }
  const icu::UnicodeString t =
      trailingPunctuation.replaceAll(text::trimmedWhiteSpace(text::toUnicodeString(input)), icu::UnicodeString());

  // A negation anywhere refuses the whole sentence, even if another part asks for something.
  if (negation.found(t)) {
    return std::nullopt;
  }
  const bool create = createJa.found(t) || createEn.found(t);
  // A create match alone is not enough: 「ミートを付ける」 matches createJa but has no request form, so it
  // yields nothing.
  if (!requestJa.found(t) && !requestEn.found(t)) {
    return std::nullopt;
  }

  MeetingRequest request;
  // Zoom is tested first and wins when both services are named.
  if (zoom.found(t)) {
    request.service = MeetingLink::Service::Zoom;
  } else if (meet.found(t)) {
    request.service = MeetingLink::Service::Meet;
  }

  // For a new link no time is read here; selection stays empty and only the scheduled flag below
  // reflects a day or hour.
  if (create) {
    request.source = Source::Create;
  } else {
    // A named date outranks words such as 次の. With neither a date nor one of those words, there is
    // no meeting to point at and the request is dropped.
    request.selection = parseTime(text::toUtf8(t), now, calendar);
    if (request.selection) {
      request.source = Source::Specified;
    } else if (next.found(t)) {
      request.source = Source::Next;
    } else if (current.found(t)) {
      request.source = Source::Current;
    } else if (recent.found(t)) {
      request.source = Source::Recent;
    } else {
      return std::nullopt;
    }
    // A service can stand in for the meeting word: 「次のZoomのリンクを開いて」 passes, while 「次のリンクを開いて」
    // names neither and is refused.
    if (!linkWord.found(t) || (!request.service && !meetingWord.found(t))) {
      return std::nullopt;
    }
  }

  // Open wins over copy, so 「コピーして開いて」 opens; with neither word the default Show remains.
  if (open.found(t)) {
    request.operation = Operation::Open;
  } else if (copy.found(t)) {
    request.operation = Operation::Copy;
  }

  request.account = firstCapture(accountJa, t);
  if (!request.account) {
    request.account = firstCapture(accountEn, t);
  }
  // Without the word アカウント, only a listed label at the very start is accepted, and only for a new
  // link: 「個人でMeetを作って」 gives 個人.
  if (!request.account && create) {
    request.account = firstCapture(accountLabel, t);
  }

  if (chrome.found(t)) {
    // The pattern takes everything back to the last space, so the text is cut first; otherwise
    // 「明日の会議のリンクを、会社のChromeで開いて」 would give more than 会社.
    request.browserProfile = firstCapture(profileJa, profilePiece(t));
    if (!request.browserProfile) {
      request.browserProfile = firstCapture(profileEn, t);
    }
  }

  if (create) {
    // Tested before scheduleJa, which would find 予定 inside 「予定なし」 and turn scheduling on.
    if (withoutEvent.found(t)) {
      request.scheduled = false;
    } else {
      request.scheduled = scheduleJa.found(t) || scheduleEn.found(t);
    }
  }
  return request;
}

// No request form or negation is checked, so a bare answer works: with allowLeadingAccount,
// 「個人で、仕事のChromeで」 gives the account 個人 and the profile 仕事. Either half may be empty.
std::pair<std::optional<std::string>, std::optional<std::string>> MeetingRequest::parseAccountAndProfile(
    std::string_view input, bool allowLeadingAccount) {
  static const text::FixedPattern accountJa(u"([^、,\\s]+?)(?:の)?(?:アカウント|カレンダー)(?:で|に|から)", kIgnoreCase);
  static const text::FixedPattern accountEn(u"(?:with|using|from|on) (?:the )?([\\w@.-]+)(?: account| calendar)",
                                            kIgnoreCase);
  static const text::FixedPattern leadingAccount(u"^([^、,\\s]+?)(?:の)?で", kIgnoreCase);
  static const text::FixedPattern profileJa(u"([^、,\\s]+?)の(?:Chrome|クローム|ブラウザ)", kIgnoreCase);
  static const text::FixedPattern profileEn(u"in (?:the )?([\\w@.-]+)(?:'s)? (?:Chrome|browser)", kIgnoreCase);
  static const text::FixedPattern leadingObject(u"^(そのまま|それを|そのリンクを)", kIgnoreCase);

  if (agent::tooLongForASpokenRequest(input)) {
    return {};
  }
  const icu::UnicodeString s = text::toUnicodeString(input);
  std::optional<std::string> account = firstCapture(accountJa, s);
  if (!account) {
    account = firstCapture(accountEn, s);
  }
  // The explicit account phrases come first; the leading 「〜で」 is only a fallback.
  if (!account && allowLeadingAccount) {
    account = firstCapture(leadingAccount, s);
  }
  std::optional<std::string> profile = firstCapture(profileJa, profilePiece(s));
  if (!profile) {
    profile = firstCapture(profileEn, s);
  }
  // The capture can include an object word from the start of the phrase: 「それを会社のChromeで」 captures
  // それを会社, which is reduced to 会社.
  if (profile) {
    profile = text::replacedAll(leadingObject, *profile);
  }
  return {account, profile};
}

std::string MeetingRequest::strippingServicePhrases(std::string_view input) {
  // Everything from the Meet phrase to the end is cut, including a joining comma or "and add a":
  // 「明日10時に会議、Google Meetも付けて」 becomes 「明日10時に会議」. Zoom phrases are left alone.
  static const text::FixedPattern servicePhrase(
      u"[、,]?\\s*(?:(?:and|with)\\s+(?:(?:add|include)\\s+)?(?:a\\s+)?)?(?:Google\\s*)?(?:Meet|ミート)(?:も|を)?.*$",
      kIgnoreCase);
  static const text::FixedPattern accountPhrase(u"([^、\\s]+?)(?:の)?アカウントで");
  if (agent::tooLongForASpokenRequest(input)) {
    return text::toUtf8(text::toUnicodeString(input));  // no request this long is read; nothing is rewritten
  }
  icu::UnicodeString s = servicePhrase.replaceAll(text::toUnicodeString(input), icu::UnicodeString());
  // Runs on what the cut left, so an account named after Meet is already gone. 「会社のアカウントで」 and
  // 「会社アカウントで」 both become 「会社のカレンダーで」.
  s = accountPhrase.replaceAll(s, icu::UnicodeString(u"$1のカレンダーで"));
  // Removes commas and spaces left at either end.
  return text::trimmedBy(text::toUtf8(s), [](char32_t c) { return c == U'、' || c == U',' || c == U' '; });
}

}  // namespace koravo
