// A named instruction set for the formatting model: a system prompt and one example exchange. The two
// built-in prompts are the ones dictation uses, chosen by the dictation language.
#pragma once

#include "KoravoCore/support/uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace koravo {

struct FormattingPrompt {
  Uuid id;
  std::string name;
  std::string systemPrompt;
  std::string fewShotUser;
  std::string fewShotAssistant;
  bool isBuiltIn = false;

  // Every language other than English.
  static const FormattingPrompt& general();
  static const FormattingPrompt& generalEnglish();

  // {"id", "name", "systemPrompt", "fewShotUser", "fewShotAssistant", "isBuiltIn"}; all six required.
  nlohmann::json toJson() const;
  static std::optional<FormattingPrompt> fromJson(const nlohmann::json& json);

  friend bool operator==(const FormattingPrompt&, const FormattingPrompt&) = default;
};

}  // namespace koravo
