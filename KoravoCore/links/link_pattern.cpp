/*
 * Runs one compiled ICU expression over UTF-8 text. Each call converts its text to UTF-16 and
 * makes a matcher of its own, so calls share only the compiled pattern. ICU reports trouble
 * through a status code, which a search turns into its "no match" answer.
 */
#include "KoravoCore/links/link_pattern.h"

#include "KoravoCore/text/unicode_string_support.h"

#include <stdexcept>

namespace koravo {

LinkPattern::LinkPattern(std::string_view pattern, bool caseInsensitive) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  pattern_.reset(icu::RegexPattern::compile(text::toUnicodeString(pattern),
                                            caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
  // A pattern that fails to compile throws here, so the methods below use `pattern_` without
  // testing it for null.
  if (U_FAILURE(status)) throw std::logic_error("invalid fixed pattern: " + std::string(pattern));
}

std::string LinkPattern::replaceAll(std::string_view text, std::string_view replacement) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = text::toUnicodeString(text);
  // The matcher refers to `input` without copying it, so `input` has to be a named local that
  // outlives it.
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString out = m->replaceAll(text::toUnicodeString(replacement), status);
  return U_FAILURE(status) ? std::string(text) : text::toUtf8(out);
}

bool LinkPattern::find(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = text::toUnicodeString(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
  return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
}

std::optional<std::string> LinkPattern::capture(std::string_view text, int group) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = text::toUnicodeString(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
  if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return std::nullopt;
  // Group 0 is the whole match. A number the pattern has no group for sets a failure status and
  // gives nothing, while a group that took no part in the match gives an empty string.
  const icu::UnicodeString g = m->group(group, status);
  if (U_FAILURE(status)) return std::nullopt;
  return text::toUtf8(g);
}

}  // namespace koravo
