// A fixed ICU regular expression compiled once and shared read-only between threads; a pattern that
// does not compile is a programming error and aborts.
#pragma once

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

namespace koravo::text {

class FixedPattern {
 public:
  explicit FixedPattern(const char16_t* pattern, uint32_t flags = 0);
  FixedPattern(const FixedPattern&) = delete;
  FixedPattern& operator=(const FixedPattern&) = delete;

  // A matcher of its own for one text; the text must outlive it.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const;
  icu::UnicodeString replaceAll(const icu::UnicodeString& text, const icu::UnicodeString& replacement) const;
  // Whether the pattern is found anywhere in the text.
  bool found(const icu::UnicodeString& text) const;
  // Whether `matcher` (made by matcher()) has a match starting exactly at `at`, the one find() would
  // report there: look-behind and look-ahead see the whole text. Afterwards start(), end() and group()
  // describe that match. Lets a caller that knows where a match can begin skip the other positions.
  static bool matchesAt(icu::RegexMatcher& matcher, int32_t at);

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace koravo::text
