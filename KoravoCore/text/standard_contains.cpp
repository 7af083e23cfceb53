/*
 * Tests containment by reducing both strings to the same folded form and searching one in the
 * other. The folding decomposes, drops accents, recomposes and folds case, in that order.
 */
#include "KoravoCore/text/standard_contains.h"

#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace koravo::text {
namespace {

// Kana voicing marks are letters' own sounds, not accents: が is not か.
bool isKanaVoicingMark(UChar32 c) { return c == 0x3099 || c == 0x309A; }

icu::UnicodeString folded(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString s = toUnicodeString(utf8);
  if (U_FAILURE(status)) {
    return s.foldCase();
  }
  const icu::UnicodeString decomposed = nfd->normalize(s, status);
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) == U_NON_SPACING_MARK && !isKanaVoicingMark(c)) {
      continue;
    }
    bare.append(c);
  }
  // Recomposing joins か and U+3099 back into the single が; left apart, a search for か would match
  // inside it.
  icu::UnicodeString out = nfc->normalize(bare, status);
  if (U_FAILURE(status)) {
    return s.foldCase();
  }
  return out.foldCase();
}

}  // namespace

bool standardContains(std::string_view text, std::string_view part) {
  if (part.empty()) {
    return false;
  }
  const icu::UnicodeString needle = folded(part);
  // A part made only of accents, such as a lone U+0301, folds to nothing and counts as not
  // contained.
  return !needle.isEmpty() && folded(text).indexOf(needle) >= 0;
}

}  // namespace koravo::text
