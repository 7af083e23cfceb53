/*
 * Converts between UTF-8 and ICU strings, and finds grapheme boundaries and trims white space in
 * UTF-16 offsets. The grapheme functions each work on a fresh clone of one shared break iterator.
 */
#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <memory>

namespace koravo::text {
namespace {

std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
  static const std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) std::abort();  // ICU's own data is linked in
    return it;
  }();
  // Cloning spares the cost of creation and gives each call its own position, so the prototype is
  // never moved. The iterator refers to `text`, which must outlive it.
  std::unique_ptr<icu::BreakIterator> it(prototype->clone());
  it->setText(text);
  return it;
}

}  // namespace

icu::UnicodeString toUnicodeString(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The view borrows the string's buffer, so it is valid only while `text` lives unchanged.
std::u16string_view view(const icu::UnicodeString& text) {
  return std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::vector<int32_t> graphemeStarts(const icu::UnicodeString& text) {
  std::vector<int32_t> starts;
  if (text.isEmpty()) return starts;
  auto it = characterIterator(text);
  // The iterator also reports the end of the text as a boundary; the length test keeps it out, as
  // no cluster starts there.
  for (int32_t at = it->first(); at != icu::BreakIterator::DONE && at < text.length(); at = it->next()) {
    starts.push_back(at);
  }
  return starts;
}

int32_t previousGraphemeStart(const icu::UnicodeString& text, int32_t offset) {
  if (offset <= 0) return 0;
  auto it = characterIterator(text);
  const int32_t at = it->preceding(offset);
  return at == icu::BreakIterator::DONE ? 0 : at;
}

icu::UnicodeString trimmedWhiteSpace(const icu::UnicodeString& text) {
  int32_t begin = 0;
  int32_t end = text.length();
  while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  // Stepping by code point keeps surrogate pairs whole.
  while (end > begin) {
    const int32_t prev = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(prev))) break;
    end = prev;
  }
  return icu::UnicodeString(text, begin, end - begin);
}

}  // namespace koravo::text
