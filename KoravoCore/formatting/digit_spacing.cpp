/*
 * Closes the gaps between Japanese script and ASCII digits with two regex passes over a UTF-16
 * copy of the text.
 */
#include "KoravoCore/formatting/digit_spacing.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo {

std::string removeDigitSpacing(std::string_view source) {
  static const text::FixedPattern beforeDigits(
      uR"((?<=[\p{Han}\p{Hiragana}\p{Katakana}ー、。])[ \u3000]+(?=[0-9]))");
  static const text::FixedPattern afterDigits(
      uR"((?<=(?:^|[\p{Han}\p{Hiragana}\p{Katakana}ー、。])[0-9]{1,8})[ \u3000]+(?=[\p{Han}\p{Hiragana}\p{Katakana}ー、。]))");
  icu::UnicodeString text = text::toUnicodeString(source);
  // Both patterns remove spaces; most transcripts have none worth the two scans.
  if (text.indexOf(u' ') < 0 && text.indexOf(u'\u3000') < 0) return text::toUtf8(text);
  // Must run first: "第 3 章" becomes "第3 章" here, and only then does afterDigits find the digit
  // directly after Japanese script.
  text = beforeDigits.replaceAll(text, u"");
  text = afterDigits.replaceAll(text, u"");
  return text::toUtf8(text);
}

}  // namespace koravo
