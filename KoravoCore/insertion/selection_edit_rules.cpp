/*
 * Carries out a fixed set of Japanese editing commands on a selection. An instruction is
 * normalised, compared as a whole with each rule's phrases, and the first matching rule produces
 * the replacement. Conversions to kana pass through the tokenizer, which supplies the readings of
 * kanji; the other operations work on the characters directly. Making a bullet list is the one
 * operation that can decline after its phrase has matched.
 */
#include "KoravoCore/insertion/selection_edit_rules.h"

#include "KoravoCore/text/canonical_equivalence.h"
#include "KoravoCore/text/japanese_script.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <array>
#include <vector>

namespace koravo {
namespace {

using text::FixedPattern;
using text::toUnicodeString;
using text::toUtf8;

enum class Operation { remove, katakana, hiragana, fullWidth, halfWidth, upper, lower, punctuation, oneLine, bullets };

// The span only refers to its phrases, so they must outlive the rule; the arrays below have static
// storage.
struct Rule {
  Operation operation;
  std::span<const std::string_view> phrases;
};

constexpr std::array<std::string_view, 5> kDelete = {"消して", "削除して", "消去して", "消す", "削除"};
constexpr std::array<std::string_view, 3> kKatakana = {"カタカナにして", "カタカナに", "片仮名にして"};
constexpr std::array<std::string_view, 3> kHiragana = {"ひらがなにして", "ひらがなに", "平仮名にして"};
constexpr std::array<std::string_view, 2> kFullWidth = {"全角にして", "全角に"};
constexpr std::array<std::string_view, 2> kHalfWidth = {"半角にして", "半角に"};
constexpr std::array<std::string_view, 3> kUpper = {"大文字にして", "大文字に", "全部大文字にして"};
constexpr std::array<std::string_view, 3> kLower = {"小文字にして", "小文字に", "全部小文字にして"};
constexpr std::array<std::string_view, 4> kPunctuation = {"句読点を取って", "句読点を消して", "句読点を削除して",
                                                          "句読点なしにして"};
constexpr std::array<std::string_view, 4> kOneLine = {"一行にして", "1行にして", "改行を消して", "改行を取って"};
constexpr std::array<std::string_view, 3> kBullets = {"箇条書きにして", "箇条書きに", "リストにして"};

constexpr std::array<Rule, 10> kRules = {{
    {Operation::remove, kDelete},
    {Operation::katakana, kKatakana},
    {Operation::hiragana, kHiragana},
    {Operation::fullWidth, kFullWidth},
    {Operation::halfWidth, kHalfWidth},
    {Operation::upper, kUpper},
    {Operation::lower, kLower},
    {Operation::punctuation, kPunctuation},
    {Operation::oneLine, kOneLine},
    {Operation::bullets, kBullets},
}};

// Lines are joined with nothing between them, as Japanese needs no space there: "a \n b" becomes
// "ab", and blank lines vanish.
std::string oneLine(std::string_view selection) {
  icu::UnicodeString out;
  for (const icu::UnicodeString& line : text::splitLines(toUnicodeString(selection))) {
    out += text::trimmedSpacesAndTabs(line);
  }
  return toUtf8(out);
}

std::string transformed(std::string_view selection, text::Transform transform) {
  return toUtf8(text::transliterated(toUnicodeString(selection), transform));
}

std::string result(Operation operation, std::string_view selection) {
  static const FixedPattern punctuation(u"[、。，．,]");
  switch (operation) {
    case Operation::remove: return {};
    // An empty string here is the deletion itself; apply() passes it on as an answer, distinct
    // from none.
    case Operation::katakana:
      // The transform converts kana only, so kanji must first become hiragana: 漢字 read as かんじ ends
      // as カンジ.
      return transformed(SelectionEditRules::kanjiReadings(selection), text::Transform::hiraganaToKatakana);
    case Operation::hiragana:
      return transformed(SelectionEditRules::kanjiReadings(selection), text::Transform::katakanaToHiragana);
    case Operation::fullWidth: return transformed(selection, text::Transform::halfToFullWidth);
    case Operation::halfWidth: return transformed(selection, text::Transform::fullToHalfWidth);
    case Operation::upper: return toUtf8(text::upperCased(toUnicodeString(selection)));
    case Operation::lower: return toUtf8(text::lowerCased(toUnicodeString(selection)));
    case Operation::punctuation: return text::replacedAll(punctuation, selection);
    case Operation::oneLine: return oneLine(selection);
    case Operation::bullets: return {};  // handled by the caller: it may give no result
  }
  return {};
}

}  // namespace

// The order matters. Punctuation goes first, since a final "。" would hide the polite ending from
// its end anchor. "これを、カタカナにしてください。" loses its marks, then これを, then ください, leaving "カタカナにして".
std::string SelectionEditRules::normalize(std::string_view instruction) {
  static const FixedPattern punctuationAndSpace(uR"([、。，．,.！!？?\s])");
  static const FixedPattern demonstratives(u"(これ|それ|ここ|全部|選択(範囲|した(ところ|部分))?)(を)?");
  static const FixedPattern politeEnding(u"(ください|くれる|ちょうだい|お願い(します)?)$");
  icu::UnicodeString text = punctuationAndSpace.replaceAll(toUnicodeString(instruction), u"");
  text = demonstratives.replaceAll(text, u"");
  text = politeEnding.replaceAll(text, u"");
  return toUtf8(text);
}

// The phrases need the same normalising as the instruction: "全部大文字にして" loses 全部 there, and its raw
// form could not equal a normalised text. Whole texts are compared, so "句読点を消して" does not trigger
// the deletion rule's "消して".
bool SelectionEditRules::matches(std::string_view normalized, std::span<const std::string_view> phrases) {
  for (std::string_view phrase : phrases) {
    if (text::canonicallyEquivalent(normalize(phrase), normalized)) return true;
  }
  return false;
}

std::optional<std::string> SelectionEditRules::apply(std::string_view instruction, std::string_view selection) {
  const std::string normalized = normalize(instruction);
  // An instruction of filler alone, such as "これをお願いします", normalises to nothing and names no
  // operation.
  if (normalized.empty()) return std::nullopt;
  for (const Rule& rule : kRules) {
    if (!matches(normalized, rule.phrases)) continue;
    if (rule.operation == Operation::bullets) return bulletList(selection);
    return result(rule.operation, selection);
  }
  return std::nullopt;
}

// Copies the source piece by piece, with previousEnd marking how far it has been written. Text
// between tokens and after the last one is copied too, so nothing the tokenizer leaves out is
// lost.
std::string SelectionEditRules::kanjiReadings(std::string_view source, const text::JapaneseTokenizer& tokenizer) {
  const icu::UnicodeString text = toUnicodeString(source);
  const std::u16string_view view = text::view(text);
  icu::UnicodeString out;
  std::size_t previousEnd = 0;
  for (const text::JapaneseToken& token : tokenizer.tokenize(view)) {
    // A token that overlaps the written part or runs past the text is passed over, which also
    // keeps the subtraction below from wrapping. Its unwritten characters are later copied as gap
    // text.
    if (token.begin < previousEnd || token.end > view.size()) continue;
    out.append(text, static_cast<int32_t>(previousEnd), static_cast<int32_t>(token.begin - previousEnd));
    const std::u16string_view surface = view.substr(token.begin, token.end - token.begin);
    // The reading replaces the whole word, including its kana ending. Words without kanji keep
    // their spelling, so katakana words stay katakana here.
    if (text::containsKanji(surface) && token.kana) {
      const icu::UnicodeString kana(token.kana->data(), static_cast<int32_t>(token.kana->size()));
      out += text::transliterated(kana, text::Transform::katakanaToHiragana);
    } else {
      out.append(surface.data(), static_cast<int32_t>(surface.size()));
    }
    previousEnd = token.end;
  }
  out.append(text, static_cast<int32_t>(previousEnd), text.length() - static_cast<int32_t>(previousEnd));
  return toUtf8(out);
}

// Splits by lines and then by separators, and declines whenever the pieces look like prose: a full
// stop, fewer than two items, an item over 20 characters, or a last item that ends like a
// sentence.
std::optional<std::string> SelectionEditRules::bulletList(std::string_view source) {
  static const FixedPattern separators(u"[、,，・]");
  static const FixedPattern sentenceEnding(u"(を|に|で|と|が|は)\\p{Hiragana}*$|[るたすうくぐぶむつ]$");
  static const FixedPattern kanjiOrKatakana(u"\\p{Han}|\\p{Katakana}");
  static constexpr std::size_t kLongestItem = 20;

  const icu::UnicodeString trimmed = text::trimmedWhiteSpace(toUnicodeString(source));
  if (trimmed.indexOf(u'。') >= 0) return std::nullopt;
  std::vector<icu::UnicodeString> lines;
  for (const icu::UnicodeString& line : text::splitLines(trimmed)) {
    if (!text::trimmedSpacesAndTabs(line).isEmpty()) lines.push_back(line);
  }
  // With fewer than two non-blank lines the text is one candidate, and only the separators can
  // divide it.
  if (lines.size() < 2) lines = {trimmed};

  std::vector<icu::UnicodeString> items;
  for (const icu::UnicodeString& candidate : lines) {
    auto m = separators.matcher(candidate);
    UErrorCode status = U_ZERO_ERROR;
    int32_t start = 0;
    while (m->find()) {
      items.push_back(text::trimmedSpacesAndTabs(icu::UnicodeString(candidate, start, m->start(status) - start)));
      start = m->end(status);
    }
    items.push_back(text::trimmedSpacesAndTabs(icu::UnicodeString(candidate, start)));
  }
  // Drops the empty pieces left by doubled or leading separators. A text already in bullets,
  // "・りんご\n・みかん", splits into four pieces, and the two words remain.
  std::erase_if(items, [](const icu::UnicodeString& item) { return item.isEmpty(); });
  if (items.size() < 2) return std::nullopt;
  for (const icu::UnicodeString& item : items) {
    if (text::characterCount(item) > kLongestItem) return std::nullopt;
  }
  const icu::UnicodeString& last = items.back();
  // "今日は雨、明日は晴れる" is refused: its last piece ends in る, holds kanji and has six characters. The
  // minimum of four lets a short word such as "食べる" stand as an item.
  if (sentenceEnding.found(last) && kanjiOrKatakana.found(last) && text::characterCount(last) >= 4) {
    return std::nullopt;
  }
  icu::UnicodeString out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += u'\n';
    out += u'・';
    out += items[i];
  }
  return toUtf8(out);
}

}  // namespace koravo
