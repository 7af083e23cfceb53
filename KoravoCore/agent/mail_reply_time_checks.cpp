/*
 * Reduces draft, instruction and received mail to sets of date and time words and compares the
 * sets. The token functions first rewrite variant spellings, so that 本日 and 今日 compare equal. Both
 * checks then ask the same two things: whether each token of the draft occurs in the instruction
 * or the received mail, and whether each token of the instruction occurs in the draft. Text
 * without such words gives an empty set, which is a subset of any other.
 */
#include "KoravoCore/agent/mail_reply_time_checks.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/halfwidth.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/locid.h>

#include <algorithm>
#include <map>

namespace koravo::MailReplyFrame {
namespace {

std::set<std::string> matches(const text::FixedPattern& pattern, const icu::UnicodeString& s) {
  std::set<std::string> out;
  const auto m = pattern.matcher(s);
  UErrorCode status = U_ZERO_ERROR;
  while (m->find(status) && U_SUCCESS(status)) {
    out.insert(text::toUtf8(m->group(status)));
  }
  return out;
}

// std::includes needs both ranges sorted, which std::set guarantees.
bool subset(const std::set<std::string>& a, const std::set<std::string>& b) {
  return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

std::set<std::string> unite(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

}  // namespace

std::set<std::string> japaneseTimeTokens(std::string_view input) {
  // A number is kept without its unit, so 15時 gives 15. 再来週 has its own alternative, as otherwise
  // the 来週 inside it would be taken.
  static const text::FixedPattern tokens(
      u"[0-9]+|[月火水木金土日]曜|再来週|来週|今週|先週|来月|今月|先月|明後日|明日|今日|本日|昨日|午前|午後|正午");
  icu::UnicodeString s = text::toUnicodeString(text::halfwidthForms(input));
  s.findAndReplace(u"曜日", u"曜");
  s.findAndReplace(u"本日", u"今日");
  return matches(tokens, s);
}

std::set<std::string> englishTimeTokens(std::string_view input) {
  static const text::FixedPattern apostrophes(u"[’‘]");
  static const text::FixedPattern fullHours(u"(\\d{1,2}):00\\b");
  static const text::FixedPattern meridiem(u"(\\d)\\s*([ap])\\.?m\\b\\.?");
  static const text::FixedPattern ordinals(u"\\b(\\d+)(?:st|nd|rd|th)\\b");
  static const text::FixedPattern tokens(
      u"\\d{1,2}:\\d{2}|\\d+|\\b(?:two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\\b|"
      u"monday|tuesday|wednesday|thursday|friday|saturday|sunday|january|february|march|april|may(?=\\s+\\d)|"
      u"june|july|august|september|october|november|december|(?:next|this|last)\\s+(?:week|month|year|weekend)|"
      u"today|tomorrow|tonight|yesterday|morning|afternoon|evening|noon|midnight|weekend|@[ap]m");
  static const text::FixedPattern spaces(u"\\s+");
  static const std::map<std::string, std::string> numberWords = {
      {"two", "2"},   {"three", "3"}, {"four", "4"}, {"five", "5"},     {"six", "6"},     {"seven", "7"},
      {"eight", "8"}, {"nine", "9"},  {"ten", "10"}, {"eleven", "11"}, {"twelve", "12"}};
  icu::UnicodeString s = text::toUnicodeString(text::halfwidthForms(input));
  s.toLower(icu::Locale::getRoot());
  s = apostrophes.replaceAll(s, u"'");
  s = fullHours.replaceAll(s, u"$1");
  s = meridiem.replaceAll(s, u"$1 @$2m");
  s = ordinals.replaceAll(s, u"$1");
  std::set<std::string> out;
  for (const std::string& raw : [&] {
         std::vector<std::string> all;
         const auto m = tokens.matcher(s);
         UErrorCode status = U_ZERO_ERROR;
         while (m->find(status) && U_SUCCESS(status)) {
           all.push_back(text::toUtf8(m->group(status)));
         }
         return all;
       }()) {
    // Makes "next week" one token however many spaces or line breaks lie between the words.
    const std::string token = text::toUtf8(spaces.replaceAll(text::toUnicodeString(raw), u" "));
    if (const auto it = numberWords.find(token); it != numberWords.end()) {
      out.insert(it->second);
    } else {
      std::string withoutAt;
      std::copy_if(token.begin(), token.end(), std::back_inserter(withoutAt), [](char c) { return c != '@'; });
      out.insert(withoutAt);
    }
  }
  return out;
}

bool keepsJapaneseTimes(std::string_view draft, std::string_view instruction, std::string_view received) {
  std::set<std::string> d = japaneseTimeTokens(draft);
  const std::set<std::string> i = japaneseTimeTokens(instruction);
  // 半 yields no token of its own, so it is treated as 30: for 3時半 in the instruction, a draft with
  // 3時30分 gives 3 and 30, both allowed.
  const bool half = text::toUnicodeString(text::halfwidthForms(instruction)).indexOf(u"半") >= 0;
  std::set<std::string> allowed = unite(i, japaneseTimeTokens(received));
  if (half) {
    allowed.insert("30");
  }
  if (!subset(d, allowed)) {
    return false;
  }
  // When the instruction says both 半 and 30, a draft that writes only 半 still counts as holding
  // the 30.
  if (half) {
    d.insert("30");
  }
  return subset(i, d);
}

bool keepsEnglishTimes(std::string_view draft, std::string_view instruction, std::string_view received) {
  const std::set<std::string> d = englishTimeTokens(draft);
  const std::set<std::string> i = englishTimeTokens(instruction);
  return subset(d, unite(i, englishTimeTokens(received))) && subset(i, d);
}

}  // namespace koravo::MailReplyFrame
