/*
 * Chooses where a request runs from the preference and the availability flags, and words a route
 * for the user. statusLine hands API routes on to disclosure, where the automatic flag selects the
 * sentence. Nothing is kept between calls.
 */
#include "KoravoCore/llm/model_routing.h"

#include "KoravoCore/i18n/reason_localizer.h"

namespace koravo {

ModelRoute ModelRouting::decide(ModelPreference preference, bool appleAvailable, bool apiUsable, bool apiHasKey) {
  if (preference == ModelPreference::ownAPI) {
    // apiHasKey is not consulted on this branch: a usable API without a key still serves a user
    // who chose it.
    if (apiUsable) return ModelRoute::api(false);
    return appleAvailable ? ModelRoute::onDevice() : ModelRoute::unavailable();
  }
  if (appleAvailable) return ModelRoute::onDevice();
  // Here the user did not choose the API, so usable alone is not enough: without a key the route
  // is unavailable.
  if (apiUsable && apiHasKey) return ModelRoute::api(true);
  return ModelRoute::unavailable();
}

std::optional<std::string> ModelRouting::statusLine(ModelPreference preference, ModelRoute route,
                                                    std::string_view destination, DisplayLanguage language) {
  const bool own = preference == ModelPreference::ownAPI;
  switch (route.kind) {
    case ModelRoute::Kind::onDevice:
      if (!own) return std::nullopt;
      return localized("API の設定がそろうまで、オンデバイスAI を使います", language);
    // The advice follows the preference: finish the API setup if that was chosen, otherwise enter
    // a key to get a substitute for the on-device model.
    case ModelRoute::Kind::unavailable:
      return own ? localized("API の設定がそろっていません", language)
                 : localized("オンデバイスAI が使えません。API キーを入れると使えます", language);
    case ModelRoute::Kind::api:
      return disclosure(route, destination, language);
  }
  return std::nullopt;
}

std::optional<std::string> ModelRouting::disclosure(ModelRoute route, std::string_view destination,
                                                    DisplayLanguage language) {
  if (!route.usesAPI()) return std::nullopt;
  // The destination fills a hole of the template, so the template alone is the table's key.
  const char* const key = route.automatic
                              ? "オンデバイスAI が使えないので、選んだ文・頼みごと・整形する文・返信するメールを%@に送ります。"
                              : "選んだ文・頼みごと・整形する文・返信するメールを%@に送ります。";
  return ReasonLocalizer::fill(localized(key, language), {std::string(destination)});
}

std::string ModelRouting::unavailableMessage(DisplayLanguage language) {
  return localized("オンデバイスAI が使えません。設定の「AI」で自分の API キーを使えます", language);
}

}  // namespace koravo
