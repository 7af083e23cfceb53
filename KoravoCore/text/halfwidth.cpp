#include "KoravoCore/text/halfwidth.h"

#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/translit.h>

#include <memory>

namespace koravo::text {

std::string halfwidthForms(std::string_view utf8) {
  // A transliterator is not safe to share between threads; each thread keeps its own.
  thread_local const std::unique_ptr<icu::Transliterator> transform = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Fullwidth-Halfwidth", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  if (!transform) {
    return std::string(utf8);
  }
  icu::UnicodeString s = toUnicodeString(utf8);
  transform->transliterate(s);
  return toUtf8(s);
}

}  // namespace koravo::text
