/*
 * Cleans a model's answer by running four tag patterns over it in turn and trimming what is left.
 */
#include "KoravoCore/formatting/formatting_answer.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/regex.h>

namespace koravo {

std::string stripFormattingTags(std::string_view answer) {
  // After the name, the pattern takes everything up to the next ">", so "<textarea>" goes as well
  // as "<text>", while a tag that is never closed by ">" stays.
  static const text::FixedPattern kTags[] = {
      text::FixedPattern(u"</?transcription[^>]*>", UREGEX_CASE_INSENSITIVE),
      text::FixedPattern(u"</?speaker[^>]*>", UREGEX_CASE_INSENSITIVE),
      text::FixedPattern(u"</?output[^>]*>", UREGEX_CASE_INSENSITIVE),
      text::FixedPattern(u"</?text[^>]*>", UREGEX_CASE_INSENSITIVE),
  };
  icu::UnicodeString text = text::toUnicodeString(answer);
  for (const auto& tag : kTags) text = tag.replaceAll(text, icu::UnicodeString());
  return text::trimmed(text::toUtf8(text));
}

}  // namespace koravo
