/*
 * Wraps ICU's script, width and case transforms as functions that return a new string.
 * Transliterators are built on first use and kept per thread, one slot for each Transform, while
 * case mapping needs no stored state.
 */
#include "KoravoCore/text/transliteration.h"

#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/locid.h>
#include <unicode/translit.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace koravo::text {
namespace {

std::unique_ptr<icu::Transliterator> make(const char* id, UTransDirection direction) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(id, direction, status));
  if (U_FAILURE(status) || !t) std::abort();  // ICU's own data is linked in
  return t;
}

// A transliterator keeps scratch state while it runs, so each thread has its own.
const icu::Transliterator& transliterator(Transform transform) {
  // The array size and the index below both rest on Transform having four values numbered from 0,
  // so a new value needs a larger array and its own case.
  thread_local std::array<std::unique_ptr<icu::Transliterator>, 4> cache;
  auto& slot = cache[static_cast<std::size_t>(transform)];
  if (!slot) {
    switch (transform) {
      case Transform::hiraganaToKatakana: slot = make("Hiragana-Katakana", UTRANS_FORWARD); break;
      case Transform::katakanaToHiragana: slot = make("Hiragana-Katakana", UTRANS_REVERSE); break;
      case Transform::fullToHalfWidth: slot = make("Fullwidth-Halfwidth", UTRANS_FORWARD); break;
      case Transform::halfToFullWidth: slot = make("Fullwidth-Halfwidth", UTRANS_REVERSE); break;
    }
  }
  return *slot;
}

}  // namespace

icu::UnicodeString transliterated(const icu::UnicodeString& text, Transform transform) {
  // ICU transliterates in place, so the work is done on a copy and the caller's string stays as it
  // was.
  icu::UnicodeString out(text);
  transliterator(transform).transliterate(out);
  return out;
}

icu::UnicodeString upperCased(const icu::UnicodeString& text) {
  icu::UnicodeString out(text);
  return out.toUpper(icu::Locale::getRoot());
}

icu::UnicodeString lowerCased(const icu::UnicodeString& text) {
  icu::UnicodeString out(text);
  return out.toLower(icu::Locale::getRoot());
}

// Goes through UTF-16 and back because ICU's mapping works on whole strings and may change their
// length.
std::string lowerCasedUtf8(std::string_view utf8) { return toUtf8(lowerCased(toUnicodeString(utf8))); }

}  // namespace koravo::text
