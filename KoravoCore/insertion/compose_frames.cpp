/*
 * Sorts a Japanese writing instruction into a kind by keyword search, and builds the fixed text
 * that surrounds a written body. The two halves share no state: one yields a ComposeKind, the
 * other takes strings and a month and returns strings. The recipient lookups split an addressee
 * off a source, and their name and rest fit the mail builders as recipient and body. The mail and
 * letter builders look for courtesies already in the body, so that the same phrase does not appear
 * twice.
 */
#include "KoravoCore/insertion/compose_frames.h"

#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/regex.h>

#include <array>
#include <vector>

namespace koravo {
namespace {

using text::FixedPattern;
using text::toUnicodeString;
using text::toUtf8;

// Anchored at the start, so a greeting deeper in the body does not count as the mail's opening.
const FixedPattern& mailGreeting() {
  static const FixedPattern p(u"^(お世話になっております|お世話になります|いつもお世話に|お疲れ(さま|様)です|おつかれさまです)");
  return p;
}
// Anchored at the end with at most one sentence mark after the phrase. Callers trim the body
// beforehand, since trailing spaces would hide the closing.
const FixedPattern& closingSentence() {
  static const FixedPattern p(u"(よろしくお願い(いた)?(します|申し上げます)|お願い申し上げます|以上(です|となります))[。!！]?$");
  return p;
}

}  // namespace

// The tests run from top to bottom and the first hit decides, so their order is the priority:
// "メールに返信して" holds both メール and 返信 and becomes reply, not email. Text that hits no pattern keeps
// the free set by the initialiser.
ComposeKind::ComposeKind(std::string_view instruction) : kind(Case::free) {
  static const FixedPattern reply(u"返信|返事");
  static const FixedPattern explain(u"意味|教えて|説明");
  static const FixedPattern title(u"タイトル|見出し|件名");
  static const FixedPattern letter(u"拝啓|敬具|手紙");
  static const FixedPattern email(u"メール|文面");
  static const FixedPattern openingWords(u"冒頭|書き出し|頭に|最初に|始めに|はじめに|枕|時候|挨拶|あいさつ");
  static const FixedPattern closingWords(u"結び|締め|しめ|最後に|末尾|終わりに|署名");
  // Needed because 挨拶 alone counts as a request for an opening. "締めの挨拶" hits openingWords through
  // 挨拶, and this pattern switches the opening off again, giving frame(false, true). "冒頭と末尾に挨拶"
  // does not hit it and gives frame(true, true).
  static const FixedPattern closingGreeting(u"(結び|締め|しめ)の(挨拶|あいさつ)");
  static const FixedPattern post(u"投稿|ツイート|ポスト|告知|お知らせ|案内文|Slack|スラック|チャット");
  static const FixedPattern expand(u"膨らま|ふくらま|詳しく|肉付け|長く");

  const icu::UnicodeString text = toUnicodeString(instruction);
  if (reply.found(text)) {
    kind = Case::reply;
  } else if (explain.found(text)) {
    kind = Case::explain;
  } else if (title.found(text)) {
    kind = Case::title;
  } else if (letter.found(text)) {
    kind = Case::letter;
  } else if (email.found(text)) {
    kind = Case::email;
  } else if (openingWords.found(text)) {
    *this = frame(!closingGreeting.found(text), closingWords.found(text));
  } else if (closingWords.found(text)) {
    *this = frame(false, true);
  } else if (post.found(text)) {
    kind = Case::post;
  } else if (expand.found(text)) {
    kind = Case::expand;
  }
}

ComposeFrames::Season ComposeFrames::season(int month) {
  static constexpr std::array<Season, 12> kSeasons = {{
      {"厳寒の候", "寒さ厳しき折"},
      {"立春の候", "立春とは名ばかりの寒さが続いておりますが"},
      {"早春の候", "日ごとに春めいてまいりましたが"},
      {"陽春の候", "春暖の心地よい季節となりましたが"},
      {"新緑の候", "新緑のまぶしい季節となりましたが"},
      {"梅雨の候", "梅雨空の続く毎日ですが"},
      {"盛夏の候", "暑さ厳しき折"},
      {"残暑の候", "残暑厳しき折"},
      {"初秋の候", "朝夕はしのぎやすくなってまいりましたが"},
      {"秋冷の候", "秋も深まってまいりましたが"},
      {"晩秋の候", "日ごとに寒さが増してまいりましたが"},
      {"師走の候", "年の瀬も押し迫ってまいりましたが"},
  }};
  // Keeps the index below within the table: 0 or 13 becomes 12, which reads entry 11.
  if (month < 1 || month > 12) month = 12;
  return kSeasons[static_cast<std::size_t>(month - 1)];
}

// The ending starts with "、", so the plain phrases in the table must not end in punctuation.
std::string ComposeFrames::seasonalGreeting(int month) {
  return std::string(season(month).plain) + std::string(kSeasonalEnding);
}

bool ComposeFrames::wantsSeasonal(std::string_view instruction) {
  static const FixedPattern seasonal(u"時候|季節|枕");
  return text::found(seasonal, instruction);
}

// Group 2 is the phrase, without the optional 「」 around it. It is matched lazily and stops at the
// earliest って or と that a verb of adding follows: "最後に「よろしく」と入れて" with opening false captures
// "よろしく" and returns "よろしく。".
std::optional<std::string> ComposeFrames::literal(std::string_view instruction, bool opening) {
  static const FixedPattern atStart(
      u"(冒頭|書き出し|頭|最初|始め|はじめ)に[、,]?「?(.+?)」?(って|と)(つけ|付け|入れ|足し|書い|加え)");
  static const FixedPattern atEnd(
      u"(最後|末尾|終わり|結び|締め|しめ)に[、,]?「?(.+?)」?(って|と)(つけ|付け|入れ|足し|書い|加え)");
  static const FixedPattern endsSentence(u"[。.!！?？]$");
  const auto match = text::firstMatch(opening ? atStart : atEnd, toUnicodeString(instruction));
  if (!match || match->groups.size() < 3 || !match->groups[2]) return std::nullopt;
  icu::UnicodeString phrase = text::trimmedSpacesAndTabs(*match->groups[2]);
  // A phrase of nothing but spaces or tabs counts as no request; otherwise a lone "。" would be
  // returned.
  if (phrase.isEmpty()) return std::nullopt;
  if (!endsSentence.found(phrase)) phrase += u'。';
  return toUtf8(phrase);
}

// Takes a name of one to ten characters only when an honorific and then a comma or white space
// follow it at the very start. "田中さん、明日の件" gives the name "田中様" and the rest "明日の件": whatever
// honorific was written, the name carries 様. Without a match the source comes back unchanged.
ComposeFrames::Recipient ComposeFrames::recipient(std::string_view source) {
  static const FixedPattern addressee(uR"(^([^\s、。,!?！？]{1,10}?)(さん|様|さま|殿)[、,\s]+)");
  const icu::UnicodeString text = toUnicodeString(source);
  const auto match = text::firstMatch(addressee, text);
  if (!match || !match->groups[1]) return {std::nullopt, std::string(source)};
  return {toUtf8(*match->groups[1]) + std::string(kHonorific),
          text::trimmed(toUtf8(icu::UnicodeString(text, match->end)))};
}

std::string ComposeFrames::email(std::string_view body, const std::optional<std::string>& recipient, bool seasonal,
                                 int month) {
  const std::string trimmed = text::trimmed(body);
  std::string block = text::found(mailGreeting(), trimmed) ? "" : std::string(kMailOpening);
  // The seasonal line is independent of the standard greeting: a body that brings its own greeting
  // still gets it, then as the whole block.
  if (seasonal) {
    if (!block.empty()) block += "\n";
    block += seasonalGreeting(month);
  }
  std::string addressee = recipient.value_or(std::string(kPlaceholderName)) + std::string(kHonorific);
  // The name from recipient() already ends in 様 and the line above adds another, so doubles are
  // collapsed: "田中様様" becomes "田中様". 様 takes three bytes in UTF-8, hence 6 for the pair. Each pass
  // shortens the string, so the loop ends.
  for (std::size_t at; (at = addressee.find("様様")) != std::string::npos;) addressee.replace(at, 6, "様");
  std::vector<std::string> paragraphs{addressee};
  if (!block.empty()) paragraphs.push_back(block);
  paragraphs.push_back(trimmed);
  if (!text::found(closingSentence(), trimmed)) paragraphs.emplace_back(kMailClosing);
  return text::joined(paragraphs, "\n\n");
}

std::string ComposeFrames::letter(std::string_view body, int month) {
  static const FixedPattern ownOpening(u"^(拝啓|前略)[\\s　]*");
  static const FixedPattern ownClosing(u"[\\s　]*敬具$");
  std::string cleaned = text::trimmed(body);
  // The frame supplies its own 拝啓 and 敬具, so those in the body go first. 敬具 must be gone, with the
  // white space before it, before the closing test below, which looks at the end of the text and
  // would otherwise miss a closing sentence standing above it.
  cleaned = text::replacedAll(ownOpening, cleaned);
  cleaned = text::replacedAll(ownClosing, cleaned);
  std::vector<std::string> paragraphs{std::string(kLetterOpeningWords) + std::string(season(month).formal) +
                                      std::string(kLetterGreeting)};
  paragraphs.push_back(cleaned);
  if (!text::found(closingSentence(), cleaned)) paragraphs.emplace_back(kLetterClosingSentence);
  paragraphs.emplace_back(kLetterClosingWord);
  return text::joined(paragraphs, "\n\n");
}

// Puts the opening after an addressee line if there is one. "田中様\n\n本文" is split into three lines;
// the name and the blank line are copied, then come the opening and "本文". With neither opening nor
// closing the source is rebuilt as it was.
std::string ComposeFrames::framed(std::string_view source, const std::optional<std::string>& opening,
                                  const std::optional<std::string>& closing) {
  static const FixedPattern addresseeLine(u"(様|さん|殿|御中)$");
  std::vector<std::string> lines;
  // Splits on every newline and keeps empty lines, so joining the pieces restores the text. An
  // empty source yields one empty line, which means lines[0] exists.
  for (std::size_t start = 0;;) {
    const std::size_t end = source.find('\n', start);
    lines.emplace_back(source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string out;
  std::size_t next = 0;
  if (opening) {
    // A single line ending in 様 is taken as the text itself, not as an addressee, so the opening
    // goes before it.
    if (lines.size() >= 2 && text::found(addresseeLine, lines[0])) {
      out += lines[0] + "\n";
      next = 1;
      while (next < lines.size() && text::trimmedSpacesAndTabs(lines[next]).empty()) {
        out += "\n";
        ++next;
      }
    }
    out += *opening + "\n";
  }
  std::vector<std::string> rest(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
  out += text::joined(rest, "\n");
  if (closing) out += "\n" + *closing;
  return out;
}

std::string ComposeFrames::titled(std::string_view title, std::string_view body, bool subjectLine) {
  return (subjectLine ? std::string(kSubjectPrefix) : std::string()) + std::string(title) + "\n\n" +
         std::string(body);
}

// The label goes before the marks because it stands outside them: "件名：「会議」" becomes "「会議」" and
// then "会議". Each pair is tried once, in table order, so "『「x」』" loses only the outer 『』.
std::string ComposeFrames::cleanFragment(std::string_view fragment) {
  static const FixedPattern label(uR"(^(タイトル|見出し|件名|冒頭|書き出し|結び|締め|挨拶|Title|Subject)[:：]\s*)",
                                  UREGEX_CASE_INSENSITIVE);
  static const std::array<std::pair<std::u16string_view, std::u16string_view>, 5> kMarks = {{
      {u"「", u"」"}, {u"『", u"』"}, {u"\"", u"\""}, {u"“", u"”"}, {u"**", u"**"}}};
  icu::UnicodeString text = text::trimmedWhiteSpace(toUnicodeString(fragment));
  text = label.replaceAll(text, u"");
  for (const auto& [open, close] : kMarks) {
    const icu::UnicodeString o(open.data(), static_cast<int32_t>(open.size()));
    const icu::UnicodeString c(close.data(), static_cast<int32_t>(close.size()));
    // The length test keeps one mark from serving as both opening and closing, as with a lone
    // straight quote, and leaves an empty pair such as "「」" alone. Doubling the opening's length
    // suffices because both marks of each pair are equally long.
    if (text.startsWith(o) && text.endsWith(c) && text.length() > 2 * o.length()) {
      text = icu::UnicodeString(text, o.length(), text.length() - o.length() - c.length());
    }
  }
  return toUtf8(text::trimmedWhiteSpace(text));
}

// Case is ignored for the greeting word only; the name needs capitals. "hi Anna Smith, see you"
// gives "Anna Smith" and "see you", while "Hi there, ..." names nobody and returns the source
// whole.
ComposeFrames::Recipient ComposeFrames::englishRecipient(std::string_view source) {
  static const FixedPattern addressee(
      uR"(^(?i:hi|hello|hey|dear)\s+(?<name>[A-Z][\p{L}'’\-]+(?:\s+[A-Z][\p{L}'’\-]+)?)\s*[,:]\s*(?<rest>[\s\S]*)$)");
  const auto match = text::firstMatch(addressee, toUnicodeString(text::trimmed(source)));
  if (!match || !match->groups[1]) return {std::nullopt, std::string(source)};
  return {toUtf8(*match->groups[1]), text::trimmed(match->groups[2] ? toUtf8(*match->groups[2]) : std::string())};
}

std::string ComposeFrames::englishEmail(std::string_view body, const std::optional<std::string>& recipient) {
  static const FixedPattern greeting(uR"(^(?i:hi|hello|hey|dear|good (?:morning|afternoon|evening))\b)");
  // The whole last paragraph must be a sign-off with at most one line after it, so "Thanks,\nAnna"
  // counts but "Thanks for the report." does not.
  static const FixedPattern signOff(
      uR"((?i:^(?:best regards|kind regards|warm regards|regards|sincerely|yours sincerely|yours truly|best wishes|best|cheers|many thanks|thanks|thank you)[,.!]?(?:\n.*)?$))");
  const std::string trimmed = text::trimmed(body);
  std::vector<std::string> paragraphs;
  if (!text::found(greeting, trimmed)) paragraphs.push_back(recipient ? "Hello " + *recipient + "," : "Hello,");
  paragraphs.push_back(trimmed);
  // Only the text after the last blank line is tested; a body without one is its own last
  // paragraph.
  const std::size_t lastBreak = trimmed.rfind("\n\n");
  const std::string last = text::trimmed(lastBreak == std::string::npos ? trimmed : trimmed.substr(lastBreak + 2));
  if (!text::found(signOff, last)) paragraphs.emplace_back(kEnglishClosing);
  return text::joined(paragraphs, "\n\n");
}

}  // namespace koravo
