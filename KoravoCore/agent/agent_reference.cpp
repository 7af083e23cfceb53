/*
 * Recognises with anchored regular expressions whether a request refers to an earlier item, and
 * yields a selector: the item just spoken of, a position counted from 0, or the item's own number.
 * The Japanese path matches a prefix and hands back the remaining text; the English path
 * lower-cases and trims first and needs the whole text to match. Both try their patterns in a
 * fixed order and the first match decides, so moving a pattern can change the meaning of a phrase.
 */
#include "KoravoCore/agent/agent_reference.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/halfwidth.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/locid.h>

#include <array>
#include <charconv>
#include <utility>

namespace koravo::AgentReference {
namespace {

using text::FixedPattern;

// ASCII digits only, at most six of them; anything else is not a number here.
std::optional<int> decimal(std::string_view digits) {
  // Six digits fit easily in an int, so the parse below cannot overflow.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so end must have reached the end of the
  // text: "12a" parses as 12 but is refused here.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Goes through halfwidthForms because the Japanese patterns also accept full-width digits, which
// from_chars does not read.
std::optional<int> decimal(const icu::UnicodeString& digits) {
  return decimal(text::halfwidthForms(text::toUtf8(digits)));
}

int kanjiValue(char16_t c) {
  static constexpr std::array<std::pair<char16_t, int>, 10> kKanji = {{
      {u'一', 1}, {u'二', 2}, {u'三', 3}, {u'四', 4}, {u'五', 5},
      {u'六', 6}, {u'七', 7}, {u'八', 8}, {u'九', 9}, {u'十', 10},
  }};
  for (const auto& [kanji, value] : kKanji) {
    if (kanji == c) return value;
  }
  // 0 can stand for "not in the table" because the table holds no zero.
  return 0;
}

// 十 is 10, 十一 11, 二十 20; without 十 the digits are written one after the other (二三 is 23).
// Characters outside the table count for nothing.
int kanjiNumber(const icu::UnicodeString& n) {
  const int32_t ten = n.indexOf(u'十');
  if (ten >= 0) {
    // A leading 十 means one ten; otherwise the character before it is the multiplier. 三十 gives 3 *
    // 10 + 0 = 30 and 十五 gives 1 * 10 + 5 = 15.
    const int tens = ten == 0 ? 1 : kanjiValue(n.charAt(ten - 1));
    const int units = ten + 1 >= n.length() ? 0 : kanjiValue(n.charAt(ten + 1));
    return tens * 10 + units;
  }
  int value = 0;
  for (int32_t i = 0; i < n.length(); ++i) {
    const int digit = kanjiValue(n.charAt(i));
    if (digit > 0) value = value * 10 + digit;
  }
  return value;
}

std::optional<JapaneseReference> withRest(AgentSelector selector, const icu::UnicodeString& text, int32_t end) {
  // Removes a whole run of particles, but only at the start: for それをメールで the reference ends after
  // それ and the rest becomes メールで.
  static const FixedPattern kParticles(u"^(?:を|は|の|、|\\s)+");
  const icu::UnicodeString rest(text, end);
  return JapaneseReference{selector, text::toUtf8(kParticles.replaceAll(rest, u""))};
}

int englishNumberWord(const icu::UnicodeString& word) {
  static constexpr std::array<std::pair<std::u16string_view, int>, 20> kWords = {{
      {u"first", 1}, {u"second", 2}, {u"third", 3}, {u"fourth", 4}, {u"fifth", 5},
      {u"sixth", 6}, {u"seventh", 7}, {u"eighth", 8}, {u"ninth", 9}, {u"tenth", 10},
      {u"one", 1},   {u"two", 2},     {u"three", 3}, {u"four", 4},   {u"five", 5},
      {u"six", 6},   {u"seven", 7},   {u"eight", 8}, {u"nine", 9},   {u"ten", 10},
  }};
  // Callers subtract 1 from the result without testing for 0. That holds because the words their
  // patterns capture are all in this table, so a word added to a pattern needs an entry here too.
  for (const auto& [key, value] : kWords) {
    if (text::view(word) == key) return value;
  }
  return 0;
}

bool isEnglishTrimmed(UChar32 c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'.' || c == u',' || c == u'!' || c == u'?';
}

icu::UnicodeString preparedEnglish(std::string_view input) {
  static const FixedPattern kApostrophes(u"[’‘]");
  icu::UnicodeString t = text::toUnicodeString(input);
  t.toLower(icu::Locale::getRoot());
  t = kApostrophes.replaceAll(t, u"'");
  // Trims both ends, so "The first one!" becomes "the first one". Text made only of such
  // characters ends up empty.
  int32_t begin = 0;
  int32_t end = t.length();
  while (begin < end && isEnglishTrimmed(t.charAt(begin))) ++begin;
  while (end > begin && isEnglishTrimmed(t.charAt(end - 1))) --end;
  return icu::UnicodeString(t, begin, end - begin);
}

}  // namespace

std::optional<JapaneseReference> parseJapanese(std::string_view input) {
  static const FixedPattern kDemonstrative(
      u"^(?:それ|これ|あれ|そいつ|その(?:PR|メール|リンク|ページ|やつ)|さっきの(?:PR|メール|やつ|リンク|ページ)?)");
  // A single digit counts only after #; a bare number needs two. The lookahead leaves 12番目 to
  // kOrdinal, so 12番 is item number 12 while 12番目 is index 11.
  static const FixedPattern kItemNumber(
      u"^(?:[#＃](?<hash>[0-9０-９]{1,6})|(?<plain>[0-9０-９]{2,6}))(?![つ番個件]目)(?:番)?(?:の(?:PR|プルリク))?");
  // 一番上 and 1番上 are tried before the numbered form, which would otherwise read their 一番 / 1番 and
  // leave 上 in the rest.
  static const FixedPattern kOrdinal(
      u"^(?:(?<first>最初|一番上|いちばん上|1番上)|(?<n>[0-9０-９一二三四五六七八九十]{1,2})(?:つ目|番目|個目|件目|番))"
      u"(?:の(?:PR|メール|やつ|リンク|ページ))?");

  const icu::UnicodeString t = text::toUnicodeString(input);
  if (auto m = text::firstMatch(kDemonstrative, t)) {
    return withRest(AgentSelector::it(), t, m->end);
  }
  if (auto m = text::firstMatch(kItemNumber, t)) {
    // Group 1 is the # form and group 2 the bare form; a match sets one of them.
    const auto& digits = m->groups[1] ? m->groups[1] : m->groups[2];
    if (auto value = decimal(*digits)) return withRest(AgentSelector::number(*value), t, m->end);
    return std::nullopt;
  }
  if (auto m = text::firstMatch(kOrdinal, t)) {
    int position = 1;
    if (!m->groups[1]) {
      const icu::UnicodeString& n = *m->groups[2];
      const auto value = decimal(n);
      // decimal yields nothing for kanji, which then go to kanjiNumber: 二つ目 gives position 2 and
      // so index 1.
      position = value ? *value : kanjiNumber(text::toUnicodeString(text::halfwidthForms(text::toUtf8(n))));
    }
    // Positions are spoken from 1 and stored from 0. 0番目 becomes -1, which AgentSelector leaves to
    // its users to check.
    return withRest(AgentSelector::index(position - 1), t, m->end);
  }
  return std::nullopt;
}

std::optional<AgentSelector> parseEnglish(std::string_view input) {
  static const FixedPattern kIt(u"^(?:it|(?:this|that)(?:\\s+(?:one|e-?mail|mail|pr|pull request|link|page))?)$");
  static const FixedPattern kHash(u"^(?:(?:pr|pull request|issue)\\s*)?[#＃]\\s*(?<n>[0-9]{1,6})$");
  static const FixedPattern kPullRequest(u"^(?:pr|pull request)\\s+(?:(?:number|no\\.?)\\s*)?(?<n>[0-9]{1,6})$");
  static const FixedPattern kNumberWord(
      u"^(?:number|no\\.?)\\s*(?<n>[0-9]{1,6}|one|two|three|four|five|six|seven|eight|nine|ten)$");
  static const FixedPattern kBare(u"^(?<n>[0-9]{2,6})$");
  static const FixedPattern kOrdinal(
      u"^(?:the\\s+)?(?:(?<word>first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth)|"
      u"(?<digits>[0-9]{1,2})(?:st|nd|rd|th)|(?<top>top|topmost))"
      u"(?:\\s+(?:one|e-?mail|mail|pr|pull request|link|page))?$");

  const icu::UnicodeString t = preparedEnglish(input);
  if (t.isEmpty()) return std::nullopt;
  if (kIt.found(t)) return AgentSelector::it();
  // Both patterns name an item by its own number, as in "#7" or "pr 7", so here a single digit is
  // enough.
  for (const FixedPattern* p : {&kHash, &kPullRequest}) {
    if (auto m = text::firstMatch(*p, t)) {
      if (auto value = decimal(*m->groups[1])) return AgentSelector::number(*value);
      return std::nullopt;
    }
  }
  if (auto m = text::firstMatch(kNumberWord, t)) {
    const icu::UnicodeString& n = *m->groups[1];
    if (const auto value = decimal(n)) {
      // The digit count separates the two meanings: "number 12" is item number 12, "number 3" is
      // index 2, and "number 0" is nothing.
      if (n.length() >= 2) return AgentSelector::number(*value);
      if (*value == 0) return std::nullopt;
      return AgentSelector::index(*value - 1);
    }
    return AgentSelector::index(englishNumberWord(n) - 1);
  }
  // A lone digit such as "3" does not match here or in kOrdinal, so it is not a reference.
  if (auto m = text::firstMatch(kBare, t)) {
    if (auto value = decimal(*m->groups[1])) return AgentSelector::number(*value);
    return std::nullopt;
  }
  if (auto m = text::firstMatch(kOrdinal, t)) {
    // Groups are numbered by their place in the pattern: 1 the word, 2 the digits, 3 top. "2nd
    // email" gives index 1, and "0th" is refused.
    if (m->groups[3]) return AgentSelector::index(0);
    if (m->groups[1]) return AgentSelector::index(englishNumberWord(*m->groups[1]) - 1);
    const auto value = decimal(*m->groups[2]);
    if (!value || *value == 0) return std::nullopt;
    return AgentSelector::index(*value - 1);
  }
  return std::nullopt;
}

}  // namespace koravo::AgentReference
