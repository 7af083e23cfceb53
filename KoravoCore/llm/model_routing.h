// Which model serves a language-model request (the on-device model, the user's API, or none), and the
// texts that tell the user where text goes or why no model can be used.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/llm/model_preference.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct ModelRoute {
  enum class Kind { api, onDevice, unavailable };

  Kind kind = Kind::unavailable;
  // For `api`: true when the API serves only because the on-device model is unavailable.
  bool automatic = false;

  static ModelRoute api(bool automatic) { return {Kind::api, automatic}; }
  static ModelRoute onDevice() { return {Kind::onDevice, false}; }
  static ModelRoute unavailable() { return {Kind::unavailable, false}; }

  bool usesAPI() const { return kind == Kind::api; }

  friend bool operator==(const ModelRoute& a, const ModelRoute& b) {
    return a.kind == b.kind && (a.kind != Kind::api || a.automatic == b.automatic);
  }
};

class ModelRouting {
 public:
  ModelRouting() = delete;

  // The first matching rule: own API when it is usable; else the on-device model when it is
  // available; with the on-device preference, the API (marked automatic) only when it is usable and
  // has a key; else unavailable.
  static ModelRoute decide(ModelPreference preference, bool appleAvailable, bool apiUsable, bool apiHasKey);

  // The settings' status line under the route; none for the on-device route chosen on purpose.
  static std::optional<std::string> statusLine(ModelPreference preference, ModelRoute route,
                                               std::string_view destination, DisplayLanguage language);
  // For an API route, the sentence that says what text is sent to `destination`; else none.
  static std::optional<std::string> disclosure(ModelRoute route, std::string_view destination,
                                               DisplayLanguage language);
  static std::string unavailableMessage(DisplayLanguage language);
};

}  // namespace koravo
