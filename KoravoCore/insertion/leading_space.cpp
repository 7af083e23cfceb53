/*
 * Decides from two sides whether a space belongs between existing text and an insertion: the
 * character before must end a word, and the new text must read as Latin script. Unicode properties
 * from ICU (width, script, general category) drive both tests. The character before comes from the
 * last grapheme cluster of the text or of the part before the caret.
 */
#include "KoravoCore/insertion/leading_space.h"

#include "KoravoCore/text/utf8.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <string>

namespace koravo {
namespace {

bool isWide(char32_t c) {
  const auto width =
      static_cast<UEastAsianWidth>(u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH));
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH;
}

UScriptCode scriptOf(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  // A failed lookup gives a code that equals none of the scripts compared in this file.
  return U_SUCCESS(status) ? script : USCRIPT_INVALID_CODE;
}

uint32_t categoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }

bool isLetter(char32_t c) { return (categoryMask(c) & U_GC_L_MASK) != 0; }

// The first scalar of the last grapheme cluster: a letter with a combining accent counts as the letter.
char32_t lastBase(std::string_view utf8) {
  const std::vector<std::string> clusters = text::graphemes(utf8);
  if (clusters.empty()) return kStartOfField;
  const std::u32string cps = text::toCodePoints(clusters.back());
  return cps.empty() ? kStartOfField : cps.front();
}

}  // namespace

bool endsAWord(char32_t c) {
  // Width is tested before category, because "」" is closing punctuation too and would otherwise
  // pass below.
  if (c == kStartOfField || isWide(c)) return false;
  const UScriptCode script = scriptOf(c);
  // Halfwidth katakana is narrow but Japanese all the same.
  if (script == USCRIPT_KATAKANA || script == USCRIPT_HIRAGANA || script == USCRIPT_HAN) return false;
  if ((categoryMask(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_PE_MASK | U_GC_PF_MASK)) != 0) return true;
  return std::u32string_view(U".,!?:;%\u2026").find(c) != std::u32string_view::npos;
}

// The first letter decides, wherever it stands: "3 apples" is accepted through "a", "3日" refused
// through 日. Without any letter the text must start with a digit, so "12" passes and "(12)" does
// not.
bool isLatinScriptText(std::string_view utf8) {
  const std::u32string cps = text::toCodePoints(utf8);
  if (cps.empty()) return false;
  const char32_t first = cps.front();
  const bool opens = (categoryMask(first) & (U_GC_PS_MASK | U_GC_PI_MASK)) != 0 || first == U'"' || first == U'\'';
  if (!isLetter(first) && !u_isdigit(static_cast<UChar32>(first)) && !opens) return false;
  for (const char32_t c : cps) {
    if (isLetter(c)) return scriptOf(c) == USCRIPT_LATIN && !isWide(c);
  }
  return u_isdigit(static_cast<UChar32>(first)) && !isWide(first);
}

bool needsLeadingSpace(char32_t before, std::string_view text) { return endsAWord(before) && isLatinScriptText(text); }

std::optional<char32_t> characterBeforeCaret(std::string_view value, long location) {
  const std::u16string units = text::toUtf16(value);
  if (location < 0 || location > static_cast<long>(units.size())) return std::nullopt;
  if (location == 0) return kStartOfField;
  // A few units before the caret hold its last cluster; a field's whole text may be long.
  constexpr long kTail = 32;
  std::size_t start = static_cast<std::size_t>(location > kTail ? location - kTail : 0);
  // The cut may fall inside a surrogate pair; skipping the low half keeps a lone surrogate out of
  // the decoded tail. With the caret at 40 the tail starts at unit 8, or at 9 in that case.
  if (start > 0 && units[start] >= 0xDC00 && units[start] <= 0xDFFF) ++start;
  const std::size_t caret = static_cast<std::size_t>(location);
  return lastBase(text::fromUtf16(std::u16string_view(units).substr(start, caret - start)));
}

char32_t lastCharacter(std::string_view utf8) { return lastBase(utf8); }

}  // namespace koravo
