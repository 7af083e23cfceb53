/*
 * Compiles a pattern once in the constructor and makes a new matcher from it for each search,
 * since match state lives in the matcher and not in the pattern.
 */
#include "KoravoCore/text/fixed_pattern.h"

#include <cstdlib>

namespace koravo::text {

FixedPattern::FixedPattern(const char16_t* pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString(pattern), flags, parseError, status));
  if (U_FAILURE(status) || !pattern_) std::abort();
}

std::unique_ptr<icu::RegexMatcher> FixedPattern::matcher(const icu::UnicodeString& text) const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
  if (U_FAILURE(status) || !m) std::abort();  // only allocation can fail here
  return m;
}

icu::UnicodeString FixedPattern::replaceAll(const icu::UnicodeString& text,
                                            const icu::UnicodeString& replacement) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = matcher(text)->replaceAll(replacement, status);
  // A match that ICU gives up on gives the text back unreplaced, not a partial result.
  return U_SUCCESS(status) ? out : text;
}

bool FixedPattern::found(const icu::UnicodeString& text) const {
  UErrorCode status = U_ZERO_ERROR;
  return matcher(text)->find(0, status) && U_SUCCESS(status);
}

bool FixedPattern::matchesAt(icu::RegexMatcher& matcher, int32_t at) {
  UErrorCode status = U_ZERO_ERROR;
  matcher.region(at, matcher.input().length(), status);
  // Without these two settings a region starting at 3 would hide the text before 3 from
  // look-behind and let ^ match at 3.
  matcher.useTransparentBounds(true);
  matcher.useAnchoringBounds(false);
  return U_SUCCESS(status) && matcher.lookingAt(status) && U_SUCCESS(status);
}

}  // namespace koravo::text
