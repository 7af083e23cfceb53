/*
 * Looks for a given string directly before a caret and returns the UTF-16 range it takes up there.
 * The field may hold the text under another normalization, so the possible lengths are worked out
 * first, and the slice of each length before the caret is compared with the string. The first
 * length that matches wins, beginning with the length as given.
 */
#include "KoravoCore/insertion/text_before_caret.h"

#include "KoravoCore/text/canonical_equivalence.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <vector>

namespace koravo {
namespace {

// The UTF-16 lengths the inserted text can have in a field: as given, composed and decomposed.
std::vector<long> candidateLengths(std::string_view inserted) {
  std::vector<long> lengths{static_cast<long>(text::utf16Length(inserted))};
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString u = text::toUnicodeString(inserted);
  for (const icu::Normalizer2* form : {icu::Normalizer2::getNFCInstance(status), icu::Normalizer2::getNFDInstance(status)}) {
    if (U_FAILURE(status) || form == nullptr) break;
    const long n = form->normalize(u, status).length();
    // Equal lengths are listed once: plain ASCII gives a single candidate, a composed "é" gives 1
    // and then 2.
    if (U_SUCCESS(status) && std::find(lengths.begin(), lengths.end(), n) == lengths.end()) lengths.push_back(n);
  }
  return lengths;
}

}  // namespace

std::optional<InsertedTextRange> insertedTextBeforeCaret(std::string_view value, long location, long length,
                                                         std::string_view inserted) {
  const std::u16string v = text::toUtf16(value);
  if (length != 0 || location < 0 || static_cast<long>(v.size()) < location) return std::nullopt;
  for (const long n : candidateLengths(inserted)) {
    // Fewer than n units stand before the caret; going on would make start negative.
    if (location < n) continue;
    const long start = location - n;
    const auto before = std::u16string_view(v).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n));
    if (text::canonicallyEquivalent(text::fromUtf16(before), inserted)) return InsertedTextRange{start, n};
  }
  return std::nullopt;
}

}  // namespace koravo
