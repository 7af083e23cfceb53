/*
 * Holds the fixed data of the API providers, looked up by switch. rawValue() is the one place
 * where the identifiers are spelled, and apiProviderFromRawValue() searches through it, so both
 * directions stay in step. defaultModel() likewise has no table of its own but takes the first
 * entry of suggestedModels().
 */
#include "KoravoCore/llm/api_provider.h"

namespace koravo {

std::string_view rawValue(APIProvider provider) {
  switch (provider) {
    case APIProvider::openAI:
      return "openAI";
    case APIProvider::openRouter:
      return "openRouter";
    case APIProvider::custom:
      return "custom";
  }
  // Reached just for a value outside the listed cases; with no default label, compilers can warn
  // about an enumerator that has no case.
  return "openAI";
}

// The match is exact, so "openai" gives nothing, and a provider missing from kAllAPIProviders
// would not be found.
std::optional<APIProvider> apiProviderFromRawValue(std::string_view raw) {
  for (auto provider : kAllAPIProviders) {
    if (rawValue(provider) == raw) return provider;
  }
  return std::nullopt;
}

std::string displayName(APIProvider provider, DisplayLanguage language) {
  switch (provider) {
    case APIProvider::openAI:
      return "OpenAI";
    case APIProvider::openRouter:
      return "OpenRouter";
    case APIProvider::custom:
      return localized("カスタム", language);
  }
  return {};
}

std::optional<std::string> baseURL(APIProvider provider) {
  switch (provider) {
    case APIProvider::openAI:
      return "https://api.openai.com/v1";
    case APIProvider::openRouter:
      return "https://openrouter.ai/api/v1";
    case APIProvider::custom:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string keyPlaceholder(APIProvider provider, DisplayLanguage language) {
  switch (provider) {
    case APIProvider::openAI:
      return "sk-...";
    case APIProvider::openRouter:
      return "sk-or-...";
    case APIProvider::custom:
      return localized("API キー", language);
  }
  return {};
}

// The lists are function-local statics, so the returned reference stays valid until the program
// ends. Order carries meaning: moving another model to the front changes the default.
const std::vector<SuggestedModel>& suggestedModels(APIProvider provider) {
  static const std::vector<SuggestedModel> openAI{
      {"gpt-4.1-mini", "GPT-4.1 Mini", "速さと品質のバランス"},
      {"gpt-4o-mini", "GPT-4o Mini", "軽くて安い"},
      {"gpt-4.1-nano", "GPT-4.1 Nano", "いちばん速くて安い"},
      {"gpt-4o", "GPT-4o", "品質が高い"},
  };
  static const std::vector<SuggestedModel> openRouter{
      {"google/gemma-3-12b-it", "Gemma 3 12B", "速さと品質のバランス"},
      {"google/gemma-3-4b-it", "Gemma 3 4B", "いちばん速い"},
      {"mistralai/mistral-small-latest", "Mistral Small", "多言語に強い"},
      {"anthropic/claude-haiku", "Claude Haiku", "品質が高い"},
      {"deepseek/deepseek-chat", "DeepSeek Chat", "安い"},
  };
  static const std::vector<SuggestedModel> none;
  switch (provider) {
    case APIProvider::openAI:
      return openAI;
    case APIProvider::openRouter:
      return openRouter;
    case APIProvider::custom:
      return none;
  }
  return none;
}

std::string defaultModel(APIProvider provider) {
  const auto& models = suggestedModels(provider);
  // front() on an empty vector is undefined, and the custom provider's list is empty.
  return models.empty() ? std::string() : models.front().id;
}

}  // namespace koravo
