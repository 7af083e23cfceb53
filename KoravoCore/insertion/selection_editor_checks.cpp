/*
 * Tidies a model's answer and decides whether it may take the selection's place, giving a short
 * reason when it may not. outputProblem is the main gate: it trims the answer, hands compose
 * requests to composeProblem, and takes other intents through number, language, length and content
 * tests, stopping at the first failure. Both gates rest on the same measures of script share,
 * digit runs and character pairs. rebuildList makes a list out of the source's own words, and the
 * bullets test accepts an answer identical to it even when few pairs survive.
 */
#include "KoravoCore/insertion/selection_editor_checks.h"

#include "KoravoCore/formatting/english_typo_filter.h"
#include "KoravoCore/formatting/transcript_cleaner.h"
#include "KoravoCore/insertion/compose_frames.h"
#include "KoravoCore/text/japanese_script.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace koravo::SelectionEditor {
namespace {

using text::FixedPattern;
using text::toUnicodeString;
using text::toUtf8;

std::size_t characters(std::string_view s) { return text::graphemeCount(s); }

icu::UnicodeString u16(std::u16string_view s) { return {s.data(), static_cast<int32_t>(s.size())}; }

}  // namespace

std::string cleanOutput(std::string_view answer) {
  static const FixedPattern trailingSpaces(u"[ \t]+(?=\n|$)");
  static const std::array<std::pair<std::u16string_view, std::u16string_view>, 3> kMarks = {
      {{u"「", u"」"}, {u"\"", u"\""}, {u"“", u"”"}}};
  icu::UnicodeString text = trailingSpaces.replaceAll(toUnicodeString(answer), u"");
  text = text::trimmedWhiteSpace(text);
  // Each kind of mark comes off at most once, in table order, so 「"a"」 becomes a, but "「a」" keeps
  // its inner brackets. The length test leaves a bare 「」 alone instead of emptying it.
  for (const auto& [open, close] : kMarks) {
    if (text.startsWith(u16(open)) && text.endsWith(u16(close)) && text::characterCount(text) > 2) {
      text = icu::UnicodeString(text, 1, text.length() - 2);
    }
  }
  return toUtf8(text);
}

double japaneseShare(std::string_view source) {
  std::size_t letters = 0;
  std::size_t japanese = 0;
  for (char32_t c : text::toCodePoints(source)) {
    const int8_t type = u_charType(static_cast<UChar32>(c));
    // Combining marks count as letters too; digits, spaces and punctuation don't, so "東京 2025" has
    // share 1 and "東京 Tokyo" 2/7.
    const bool letter = (U_GC_L_MASK | U_GC_M_MASK) & U_MASK(type);
    if (!letter) continue;
    ++letters;
    if (text::isKanaOrKanji(c)) ++japanese;
  }
  return letters == 0 ? 0.0 : static_cast<double>(japanese) / static_cast<double>(letters);
}

std::set<std::string> numbers(std::string_view source) {
  static const FixedPattern listNumbering(uR"((?m)^\s*[0-9０-９]+[.)．）、]\s*)");
  static const FixedPattern digits(u"[0-9]+");
  // Numbering goes first, so that turning text into a numbered list adds no numbers: "1. 会議は１０時"
  // gives {"10"}. Being a set, the result ignores order and repeats.
  icu::UnicodeString text = listNumbering.replaceAll(toUnicodeString(source), u"");
  text = text::transliterated(text, text::Transform::fullToHalfWidth);
  std::set<std::string> out;
  for (const icu::UnicodeString& run : text::allMatches(digits, text)) out.insert(toUtf8(run));
  return out;
}

bool isQuestion(std::string_view source) {
  static const FixedPattern question(u"([？?]|か[。．]?|かね[。]?|かな[。]?|でしょうか[。]?|だろう|だろうか)$");
  return question.found(text::trimmedWhiteSpace(toUnicodeString(source)));
}

// Pairs of neighbouring graphemes once spaces, punctuation and bullet signs are gone: 会議です gives
// 会議, 議で and です. A single character stands for itself; empty text gives an empty set.
std::set<std::string> bigrams(std::string_view source) {
  static const FixedPattern ignored(uR"([\s、。,.!?！？・\-–—*•])");
  const icu::UnicodeString text = ignored.replaceAll(toUnicodeString(source), u"");
  std::vector<int32_t> starts = text::graphemeStarts(text);
  std::set<std::string> out;
  if (starts.size() < 2) {
    if (!text.isEmpty()) out.insert(toUtf8(text));
    return out;
  }
  // The end of the text serves as one more start, so the last pair has an end to be cut at.
  starts.push_back(text.length());
  for (std::size_t i = 0; i + 2 < starts.size(); ++i) {
    out.insert(toUtf8(icu::UnicodeString(text, starts[i], starts[i + 2] - starts[i])));
  }
  return out;
}

// Measured over a's distinct pairs: 会議です against 会議だ shares one of three, the other way round one
// of two. Callers choose the argument order to ask what was lost or what was copied.
double overlap(std::string_view a, std::string_view b) {
  const std::set<std::string> pairsA = bigrams(a);
  if (pairsA.empty()) return 1.0;
  const std::set<std::string> pairsB = bigrams(b);
  const auto shared = std::count_if(pairsA.begin(), pairsA.end(), [&](const std::string& p) { return pairsB.contains(p); });
  return static_cast<double>(shared) / static_cast<double>(pairsA.size());
}

// Strips one leading marker per line and drops empty lines. Lines without a marker are returned
// too, so a header comes back as an item and the caller has to remove it.
std::vector<std::string> listItems(std::string_view source) {
  static const FixedPattern bullet(uR"(^\s*([・\-–—*•]|[0-9０-９]+[.)．）])\s*)");
  std::vector<std::string> out;
  for (const icu::UnicodeString& line : text::splitLines(toUnicodeString(source))) {
    const icu::UnicodeString item = text::trimmedSpacesAndTabs(bullet.replaceAll(line, u""));
    if (!item.isEmpty()) out.push_back(toUtf8(item));
  }
  return out;
}

// Example: 明日は牛乳と卵を買う with items 牛乳 and 卵 has lead 明日は and tail を買う, giving the header 明日は、以下を買う。
// above the two bullets. Fewer than two items give none.
std::optional<std::string> rebuildList(std::string_view source, const std::vector<std::string>& items) {
  static const FixedPattern separators(uR"((と|や|、|,|，|および|及び|または|\s))");
  static const FixedPattern particle(u"^(を|の|に|で|は|が|から|まで|へ|と|も)");
  if (items.size() < 2) return std::nullopt;
  std::size_t searchFrom = 0;
  std::size_t firstStart = 0;
  std::size_t lastEnd = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t at = items[i].empty() ? std::string_view::npos : source.find(items[i], searchFrom);
    if (at == std::string_view::npos) return std::nullopt;
    if (i == 0) {
      // Between two items only separators may stand; any other word would be lost from the list,
      // so the rebuild is given up. Text before the first item becomes the lead instead.
      firstStart = at;
    } else if (!text::replacedAll(separators, source.substr(searchFrom, at - searchFrom)).empty()) {
      return std::nullopt;
    }
    searchFrom = at + items[i].size();
    lastEnd = searchFrom;
  }
  std::string lead = text::trimmed(source.substr(0, firstStart));
  {
    static constexpr std::array<std::string_view, 4> kLeadMarks = {"：", ":", "、", ","};
    bool trimmedMark = true;
    // Repeats until a full pass removes nothing, since taking off one mark can expose another.
    while (trimmedMark && !lead.empty()) {
      trimmedMark = false;
      for (std::string_view mark : kLeadMarks) {
        if (lead.starts_with(mark)) {
          lead.erase(0, mark.size());
          trimmedMark = true;
        }
        if (lead.ends_with(mark)) {
          lead.erase(lead.size() - mark.size());
          trimmedMark = true;
        }
      }
    }
  }
  std::string tail = text::trimmed(source.substr(lastEnd));
  std::string header;
  if (tail.empty()) {
    header = lead;
  } else if (!text::found(particle, tail)) {
    header = lead.empty() ? tail : lead + " " + tail;
  } else {
    // A tail that opens with a particle has lost the words it attached to; 以下 takes their place so
    // the sentence still reads.
    if (!tail.ends_with("。") && !tail.ends_with("！") && !tail.ends_with("？")) tail += "。";
    header = lead.empty() ? "以下" + tail : lead + "、以下" + tail;
  }
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += "\n";
    list += "・" + items[i];
  }
  return header.empty() ? list : header + "\n" + list;
}

// Expects a trimmed answer, because the refusal pattern matches only at its very start. Unlike in
// the edit checks, numbers the source lacks are allowed here.
std::optional<std::string> composeProblem(std::string_view answer, std::string_view source,
                                          std::string_view instruction) {
  static const FixedPattern refusal(u"^(申し訳|すみません|できません|私は|AIとして|言語モデル|I'm sorry|I cannot|I can't|As an AI)",
                                    UREGEX_CASE_INSENSITIVE);
  static const FixedPattern asksEnglish(u"英語|英訳|English|英文");
  static const FixedPattern mayDropNumbers(u"返信|返事|タイトル|見出し|件名|要約|要点|教えて|説明|考えて|案");
  if (text::found(refusal, answer)) return std::string(kCouldNotWrite);
  // The floor of 800 applies up to a source of 100 characters; beyond that the limit grows, to
  // 1600 for 200.
  if (characters(answer) > std::max<std::size_t>(800, 8 * characters(source))) return std::string(kTooLong);
  if (japaneseShare(source) > 0.3 && !text::found(asksEnglish, instruction) && japaneseShare(answer) < 0.3) {
    return std::string(kLanguageChanged);
  }
  if (!text::found(mayDropNumbers, instruction)) {
    const std::set<std::string> have = numbers(answer);
    for (const std::string& n : numbers(source)) {
      if (!have.contains(n)) return std::string(kNumbersChanged);
    }
  }
  if (ComposeKind(instruction) == ComposeKind::Case::reply) {
    // The answer comes first: this is the share of the reply that is copied from the message. Half
    // is already too much when a question is answered with a question.
    const double copied = overlap(answer, source);
    if (copied > 0.8 || (isQuestion(source) && isQuestion(answer) && copied > 0.5)) return std::string(kNotAReply);
  }
  return std::nullopt;
}

std::optional<std::string> outputProblem(std::string_view answer, Intent intent, std::string_view source,
                                         std::string_view instruction, SpeechLanguage language) {
  static const FixedPattern requestStart(uR"(^(Please|Kindly)\b)", UREGEX_CASE_INSENSITIVE);
  static const FixedPattern requestEnd(
      u"(ください|お願いします|お願いいたします|お願い申し上げます|ちょうだい|して|please)[。.!！]?$", UREGEX_CASE_INSENSITIVE);
  const std::string o = text::trimmed(answer);
  const double s = japaneseShare(source);
  const double p = japaneseShare(o);
  const std::size_t sourceCharacters = characters(source);
  const std::size_t answerCharacters = characters(o);

  if (o.empty()) return std::string(kEmptyAnswer);
  if (intent == Intent::compose) return composeProblem(o, source, instruction);

  switch (intent) {
    case Intent::fixTypos:
    case Intent::polite:
    case Intent::casual:
    case Intent::bullets:
      // These intents must keep exactly the same numbers. Shortening may drop some but add none,
      // and translations and general edits aren't compared, so 3月 may become March.
      if (numbers(source) != numbers(o)) return std::string(kNumbersChanged);
      break;
    case Intent::shorten: {
      const std::set<std::string> original = numbers(source);
      for (const std::string& n : numbers(o)) {
        if (!original.contains(n)) return std::string(kNumbersChanged);
      }
      break;
    }
    default: break;
  }

  if (intent == Intent::toJapanese) {
    if (p < 0.3) return std::string(kNotJapanese);
  } else if (intent == Intent::toEnglish) {
    if (p > 0.1) return std::string(kNotEnglish);
    if (answerCharacters < sourceCharacters) return std::string(kUntranslated);
  } else if ((s > 0.3 && p < 0.3) || (s < 0.1 && p > 0.3)) {
    return std::string(kLanguageChanged);
  }

  const bool english = language == SpeechLanguage::english;
  if (english && (intent == Intent::polite || intent == Intent::casual) && s < 0.1) {
    if (auto reason = EnglishRewriteCheck::problem(source, o)) return reason;
  }
  // Up to 20 source characters the limit is 60; 50 characters allow 120. English dictation has no
  // such limit.
  if (!english && answerCharacters > std::max<std::size_t>(60, 2 * sourceCharacters + 20)) return std::string(kTooLong);
  // The remaining tests compare wording or length within one language, which means nothing after a
  // translation.
  if (intent == Intent::toEnglish || intent == Intent::toJapanese) return std::nullopt;

  // A faithful list can still score low: 牛乳と卵を買う rebuilt under 以下を買う。 keeps three of six pairs,
  // 0.5. It passes only if rebuilding from its items, without the header line, gives the identical
  // text.
  if (intent == Intent::bullets && overlap(source, o) < 0.7) {
    const std::string firstLine = o.substr(0, o.find('\n'));
    std::vector<std::string> items = listItems(o);
    std::erase_if(items, [&](const std::string& item) { return item == firstLine; });
    const std::optional<std::string> rebuilt = rebuildList(source, items);
    if (!rebuilt || *rebuilt != o) return std::string(kContentMissing);
  }
  if (intent == Intent::shorten && answerCharacters >= sourceCharacters) return std::string(kNotShorter);

  // A question may turn into a request, as 送ってもらえますか into 送ってください, but not into a plain statement.
  if (isQuestion(source) && !isQuestion(o)) {
    if (!text::found(requestStart, o) && !text::found(requestEnd, o)) return std::string(kQuestionLost);
  }
  if ((intent == Intent::shorten || intent == Intent::bullets || intent == Intent::general) && sourceCharacters >= 8 &&
      TranscriptCleaner::similarity(o, source) < 0.15) {
    return std::string(kDrifted);
  }
  return std::nullopt;
}

}  // namespace koravo::SelectionEditor
