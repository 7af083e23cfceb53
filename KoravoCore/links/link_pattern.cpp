#include "KoravoCore/links/link_pattern.h"

#include <stdexcept>

namespace koravo {
namespace {

icu::UnicodeString toUnicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

LinkPattern::LinkPattern(std::string_view pattern, bool caseInsensitive) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  pattern_.reset(icu::RegexPattern::compile(toUnicode(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0,
                                            parseError, status));
  if (U_FAILURE(status)) throw std::logic_error("invalid fixed pattern: " + std::string(pattern));
}

std::string LinkPattern::replaceAll(std::string_view text, std::string_view replacement) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = toUnicode(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString out = m->replaceAll(toUnicode(replacement), status);
  return U_FAILURE(status) ? std::string(text) : toUtf8(out);
}

bool LinkPattern::find(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = toUnicode(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
  return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
}

std::optional<std::string> LinkPattern::capture(std::string_view text, int group) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = toUnicode(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
  if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return std::nullopt;
  const icu::UnicodeString g = m->group(group, status);
  if (U_FAILURE(status)) return std::nullopt;
  return toUtf8(g);
}

}  // namespace koravo
