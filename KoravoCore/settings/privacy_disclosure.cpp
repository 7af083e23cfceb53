/*
 * Builds the localized privacy line about where text for the language model goes, with a longer
 * wording when the input field's context is read too.
 */
#include "KoravoCore/settings/privacy_disclosure.h"

#include "KoravoCore/i18n/reason_localizer.h"

namespace koravo::PrivacyDisclosure {

std::string modelLine(const ModelRoute& route, const std::string& destination, bool readsContext,
                      DisplayLanguage language) {
  if (route.kind != ModelRoute::Kind::api) return localized("なし", language);
  const auto pattern = readsContext ? "%@に送る（整形する文・選んだ文・頼みごと・返信するメール・入力欄の文脈）"
                                    : "%@に送る（整形する文・選んだ文・頼みごと・返信するメール）";
  // Filling comes after localizing, so the lookup key stays one of the two fixed patterns.
  return ReasonLocalizer::fill(localized(pattern, language), {destination});
}

}  // namespace koravo::PrivacyDisclosure
