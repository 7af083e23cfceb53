/*
 * Matches a closing send phrase with one pattern tied to the end of the text and returns what
 * stands before it as a finished sentence.
 */
#include "KoravoCore/formatting/send_command.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo {

std::optional<std::string> SendCommand::strip(std::string_view source) {
  // "送信して" needs a comma, full stop or space before it, so "メールを送信して" is ordinary text.
  static const text::FixedPattern phrase(
      uR"((?:[、,。\s]+(?:(?:これ|それ)を)?送信して(?:ください)?|[、,。\s]*(?:この|その)まま送(?:って|信して)(?:ください)?)[。.!！]?\s*$)");
  const icu::UnicodeString text = text::toUnicodeString(source);
  UErrorCode status = U_ZERO_ERROR;
  auto match = phrase.matcher(text);
  if (!match->find(0, status) || U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString rest = text::trimmedWhiteSpace(icu::UnicodeString(text, 0, match->start(status)));
  if (rest.isEmpty()) return std::nullopt;
  // `rest` is not empty here, so the index is valid. "10時に集合、送信して" leaves "10時に集合", which gets its
  // "。" below.
  const char16_t last = rest.charAt(rest.length() - 1);
  if (last != u'。' && last != u'？' && last != u'！') rest.append(u'。');
  return text::toUtf8(rest);
}

}  // namespace koravo
