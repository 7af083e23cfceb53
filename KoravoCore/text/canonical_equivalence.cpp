/*
 * Compares two UTF-8 texts through their NFD forms, in which canonically equivalent spellings
 * become the same code units; an ICU error counts as not equivalent.
 */
#include "KoravoCore/text/canonical_equivalence.h"

#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/normalizer2.h>

namespace koravo::text {

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
  // Equal bytes need no ICU, so identical texts match even when no normalizer can be had.
  if (a == b) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || nfd == nullptr) return false;
  const icu::UnicodeString left = nfd->normalize(toUnicodeString(a), status);
  const icu::UnicodeString right = nfd->normalize(toUnicodeString(b), status);
  return U_SUCCESS(status) && left == right;
}

}  // namespace koravo::text
