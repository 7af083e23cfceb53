/*
 * Helpers that step through, count, trim and change the case of ICU strings by user-perceived
 * character. Offsets are UTF-16 indexes, and nextCharacterBoundary is the step on which counting,
 * skipping and capitalising rest. It takes a short cut for Latin text and otherwise uses a break
 * iterator kept per thread.
 */
#include "KoravoCore/formatting/english_text_support.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace koravo::english_detail {
namespace {

// A break iterator holds its text and position, so threads cannot share one; keeping it also saves
// creating it for each call. Callers must set their text before reading from it. Without ICU's
// break data the process aborts.
icu::BreakIterator& characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
      std::fprintf(stderr, "ICU character breaks unavailable: %s\n", u_errorName(status));
      std::abort();
    }
    return it;
  }();
  return *iterator;
}

bool isSpaceOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// The end of the first match, or -1 for none; 0 is a valid result for an empty match at the start.
int32_t matchEnd(const FixedPattern& pattern, const icu::UnicodeString& text) {
  auto matcher = pattern.matcher(text);
  if (!matcher->find()) return -1;
  UErrorCode status = U_ZERO_ERROR;
  return matcher->end(status);
}

int32_t nextCharacterBoundary(const icu::UnicodeString& text, int32_t offset) {
  const int32_t length = text.length();
  // Returning the length at or past the end lets loops that step with this function finish.
  if (offset >= length) return length;
  // Below U+0300 only CR LF joins two code units into one character, so Latin text needs no
  // break iterator.
  const char16_t c = text.charAt(offset);
  if (c < 0x300) {
    if (c == u'\r') return offset + 1 < length && text.charAt(offset + 1) == u'\n' ? offset + 2 : offset + 1;
    // A plain "e" ends after one unit, but an "e" followed by U+0301 goes on to the iterator,
    // which returns offset + 2 for the pair.
    if (offset + 1 >= length || text.charAt(offset + 1) < 0x300) return offset + 1;
  }
  icu::BreakIterator& breaks = characterBreaks();
  breaks.setText(text);
  const int32_t next = breaks.following(offset);
  return next == icu::BreakIterator::DONE ? length : next;
}

bool isAscii(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative and pass the
  // comparison.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isLetterOrNumber(UChar32 c) {
  return u_isUAlphabetic(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

int32_t offsetAfterCharacters(const icu::UnicodeString& text, int32_t offset, int32_t count) {
  for (int32_t i = 0; i < count && offset < text.length(); ++i) offset = nextCharacterBoundary(text, offset);
  return offset;
}

// `start` should lie on a character boundary; a character that `end` cuts through still counts as
// one.
int32_t characterCount(const icu::UnicodeString& text, int32_t start, int32_t end) {
  int32_t count = 0;
  for (int32_t at = start; at < end; at = nextCharacterBoundary(text, at)) ++count;
  return count;
}

bool isUpperCaseAt(const icu::UnicodeString& text, int32_t offset) {
  return offset < text.length() && u_isUUppercase(text.char32At(offset));
}

// The result may be longer than the input, as "ß" becomes "SS". The root locale keeps "i" from
// turning into a dotted capital under Turkish rules.
icu::UnicodeString withUpperCasedFirstCharacter(const icu::UnicodeString& text) {
  if (text.isEmpty()) return text;
  const int32_t end = nextCharacterBoundary(text, 0);
  icu::UnicodeString first(text, 0, end);
  first.toUpper(icu::Locale::getRoot());
  return first.append(text, end, text.length() - end);
}

icu::UnicodeString withoutLeadingSpacesAndTabs(const icu::UnicodeString& text) {
  int32_t start = 0;
  while (start < text.length() && isSpaceOrTab(text.charAt(start))) ++start;
  return icu::UnicodeString(text, start);
}

// Line breaks stay, so a caller can still see that the text ends in one; text of nothing but
// spaces and tabs becomes empty.
icu::UnicodeString withoutTrailingSpacesAndTabs(const icu::UnicodeString& text) {
  int32_t end = text.length();
  while (end > 0 && isSpaceOrTab(text.charAt(end - 1))) --end;
  return icu::UnicodeString(text, 0, end);
}

icu::UnicodeString trimmedSpacesAndTabs(const icu::UnicodeString& text) {
  return withoutLeadingSpacesAndTabs(withoutTrailingSpacesAndTabs(text));
}

}  // namespace koravo::english_detail
