/*
 * Folds names so that spellings differing in character width, letter case or separators can be
 * compared. Pure ASCII text takes a shortcut in both fold functions; other text passes through ICU
 * strings, where width variants are replaced and the result is composed to NFC. Removing and
 * trimming separators are independent of the folds and share one test of what a separator is.
 */
#include "KoravoCore/links/name_folding.h"

#include "KoravoCore/text/ascii_case.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>

namespace koravo {
namespace {

bool isAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool hasWidthVariant(const icu::UnicodeString& in) {
  for (int32_t i = 0; i < in.length();) {
    const UChar32 c = in.char32At(i);
    i += U16_LENGTH(c);
    const auto type = static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
    if (type == U_DT_WIDE || type == U_DT_NARROW) return true;
  }
  return false;
}

// Replaces wide and narrow forms only, so ① stays as it is, unlike under full NFKD. The NFC step
// at the end joins what the replacement leaves apart: halfwidth カ and ゙ become カ and U+3099, then
// ガ. If ICU gives no normalizer, the input comes back unchanged.
icu::UnicodeString widthFold(const icu::UnicodeString& in) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return in;
  icu::UnicodeString out;
  if (hasWidthVariant(in)) {
    for (int32_t i = 0; i < in.length();) {
      const UChar32 c = in.char32At(i);
      i += U16_LENGTH(c);
      const auto type = static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
      icu::UnicodeString raw;
      if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getRawDecomposition(c, raw)) {
        out.append(raw);
      } else {
        out.append(c);
      }
    }
  } else {
    out = in;
  }
  if (nfc->isNormalized(out, status) && U_SUCCESS(status)) return out;
  // ICU calls return at once when handed a failed status, so an error from the check has to be
  // cleared before normalizing.
  status = U_ZERO_ERROR;
  icu::UnicodeString composed = nfc->normalize(out, status);
  return U_FAILURE(status) ? out : composed;
}

const std::array<bool, 128>& asciiSeparators() {
  static const std::array<bool, 128> table = [] {
    std::array<bool, 128> t{};
    for (char32_t c = 0; c < 128; ++c) t[c] = NameFolding::isSeparator(c);
    return t;
  }();
  return table;
}

}  // namespace

bool NameFolding::isSeparator(char32_t cp) {
  // Tab to carriage return and U+0085 are control characters by category, so the switch below
  // would miss them.
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
      return true;
    // Symbols such as "+" and "$" land here and stay in the name.
    default:
      return false;
  }
}

std::string NameFolding::widthFolded(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  return text::toUtf8(widthFold(text::toUnicodeString(text)));
}

std::string NameFolding::caseAndWidthFolded(std::string_view text) {
  if (isAscii(text)) return text::asciiLowercased(text);
  icu::UnicodeString u = text::toUnicodeString(text);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return text::toUtf8(widthFold(u));
}

std::string NameFolding::withoutSeparators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto& table = asciiSeparators();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    // A malformed sequence arrives as U+FFFD, a symbol, so its original bytes are copied through;
    // c is never negative, which keeps the table index valid.
    const bool separator = c < 128 ? table[static_cast<std::size_t>(c)] : isSeparator(static_cast<char32_t>(c));
    if (!separator) out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

// Inner separators stay: "「a-b」" becomes "a-b". Text of separators alone becomes empty.
std::string NameFolding::trimmedOfSeparators(std::string_view text) {
  const std::u32string cps = text::toCodePoints(text);
  std::size_t begin = 0;
  std::size_t end = cps.size();
  while (begin < end && isSeparator(cps[begin])) ++begin;
  while (end > begin && isSeparator(cps[end - 1])) --end;
  return text::fromCodePoints(std::u32string_view(cps).substr(begin, end - begin));
}

}  // namespace koravo
