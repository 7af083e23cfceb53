/*
 * Checks how a provider, a model name and a typed address become the URL, model and destination
 * name of an API call. Typed addresses go through normalizedBaseURL, and baseURL,
 * chatCompletionsURL, isUsable and destinationName are then checked on configurations that hold
 * good or refused ones. The later tests pin the provider catalogue those results draw on, and the
 * raw values and labels of providers and model preferences. Changing a raw value, a default model
 * or a label therefore fails here.
 */
#include "KoravoCore/llm/api_configuration.h"
#include "KoravoCore/llm/api_provider.h"
#include "KoravoCore/llm/model_preference.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

constexpr auto ja = DisplayLanguage::Japanese;

TEST(APIConfiguration, NormalizedBaseURL) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://llm.example/v1", "https://llm.example/v1"},
      {"  https://llm.example/v1/chat/completions//  \n", "https://llm.example/v1"},
      {"https://llm.example/v1///", "https://llm.example/v1"},
      {"https://llm.example/v1/chat/completions/", "https://llm.example/v1"},
      {"https://llm.example/chat/completions/chat/completions", "https://llm.example/chat/completions"},
      {"HTTPS://LLM.example", "HTTPS://LLM.example"},
      {"https://user:pw@llm.example:8443/v1?x=1", "https://user:pw@llm.example:8443/v1?x=1"},
      {"http://localhost:11434/v1", "http://localhost:11434/v1"},
      {"http://LocalHost/v1", "http://LocalHost/v1"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://[::1]:8080/v1", "http://[::1]:8080/v1"},
      {"http://llm.example/v1", std::nullopt},
      {"http://192.168.1.10/v1", std::nullopt},
      {"http://localhost.evil.example/v1", std::nullopt},
      {"ftp://llm.example/v1", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"llm.example/v1", std::nullopt},
      {"localhost:8080/v1", std::nullopt},
      {"https://", std::nullopt},
      {"https:///v1", std::nullopt},
      {"https://llm example/v1", std::nullopt},
      {"https://llm.example:80a/v1", std::nullopt},
      {"https://[::1/v1", std::nullopt},
      {"", std::nullopt},
      {"   /chat/completions/ ", std::nullopt},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(APIConfiguration::normalizedBaseURL(typed), expected) << typed;
  }
}

TEST(APIConfiguration, AddressesPerProvider) {
  // The third field is a typed address, which a built-in provider must ignore in favour of its
  // own.
  const APIConfiguration openAI{APIProvider::openAI, "", "https://ignored.example"};
  EXPECT_EQ(openAI.baseURL(), baseURL(APIProvider::openAI));
  // The dereference relies on a built-in provider having a base URL; for custom the same call
  // gives none.
  EXPECT_EQ(openAI.chatCompletionsURL(), *baseURL(APIProvider::openAI) + "/chat/completions");
  const APIConfiguration openRouter{APIProvider::openRouter, "", ""};
  EXPECT_EQ(openRouter.chatCompletionsURL(), *baseURL(APIProvider::openRouter) + "/chat/completions");

  // An address pasted with the full call path must not get that path twice, so both spellings lead
  // to the same base URL.
  const APIConfiguration typed{APIProvider::custom, "m", " https://llm.example/v1/chat/completions/ "};
  const APIConfiguration bare{APIProvider::custom, "m", "https://llm.example/v1"};
  EXPECT_EQ(typed.baseURL(), bare.baseURL());
  EXPECT_EQ(typed.chatCompletionsURL(), "https://llm.example/v1/chat/completions");
  // The path has to go in before the query: appending it to the end of the text would give
  // /v1?k=1/chat/completions.
  const APIConfiguration withQuery{APIProvider::custom, "m", "https://llm.example/v1?k=1"};
  EXPECT_EQ(withQuery.chatCompletionsURL(), "https://llm.example/v1/chat/completions?k=1");
  const APIConfiguration hostOnly{APIProvider::custom, "m", "http://localhost:8080"};
  EXPECT_EQ(hostOnly.chatCompletionsURL(), "http://localhost:8080/chat/completions");
}

// One configuration with its expected results. The last two fields are what canCall gives when
// told that a key is present or absent.
struct UsableCase {
  const char* name;
  APIConfiguration configuration;
  std::string resolvedModel;
  bool usable;
  bool callableWithKey;
  bool callableWithoutKey;
};

TEST(APIConfiguration, ResolvedModelUsabilityAndCalls) {
  // A blank model falls back to the provider's default, but custom has no default, so there it
  // resolves to empty text and makes the configuration unusable. The built-in providers need a key
  // as well as being usable, while custom can be called without one. A refused address blocks a
  // custom call even with a model and a key.
  const UsableCase cases[] = {
      {"openAI, empty model takes the default", {APIProvider::openAI, "", ""}, defaultModel(APIProvider::openAI), true,
       true, false},
      {"openAI, typed model trimmed", {APIProvider::openAI, "  gpt-4o\n", ""}, "gpt-4o", true, true, false},
      {"openRouter, blank model", {APIProvider::openRouter, " \t", ""}, "google/gemma-3-12b-it", true, true, false},
      {"custom without model", {APIProvider::custom, "", "https://llm.example/v1"}, "", false, false, false},
      {"custom with model, no key needed", {APIProvider::custom, "llama3", "https://llm.example/v1"}, "llama3", true,
       true, true},
      {"custom with refused address", {APIProvider::custom, "llama3", "http://llm.example/v1"}, "llama3", false, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.configuration.resolvedModel(), c.resolvedModel);
    EXPECT_EQ(c.configuration.isUsable(), c.usable);
    EXPECT_EQ(c.configuration.canCall(true), c.callableWithKey);
    EXPECT_EQ(c.configuration.canCall(false), c.callableWithoutKey);
  }
}

TEST(APIConfiguration, DestinationName) {
  EXPECT_EQ((APIConfiguration{APIProvider::openAI, "", ""}.destinationName(ja)), "OpenAI");
  EXPECT_EQ((APIConfiguration{APIProvider::openRouter, "", ""}.destinationName(ja)), "OpenRouter");
  // The name is the bare host: the port is dropped here, and the next check also drops the
  // brackets of an IPv6 address.
  EXPECT_EQ((APIConfiguration{APIProvider::custom, "", "https://llm.example:8443/v1"}.destinationName(ja)),
            "llm.example");
  EXPECT_EQ((APIConfiguration{APIProvider::custom, "", "http://[::1]:8080"}.destinationName(ja)), "::1");
  // A refused address yields no host to show, so the localized name for a custom server stands in,
  // as it does for an empty address below.
  EXPECT_EQ((APIConfiguration{APIProvider::custom, "", "http://llm.example"}.destinationName(ja)),
            "カスタムのサーバー");
  EXPECT_EQ((APIConfiguration{APIProvider::custom, "", ""}.destinationName(DisplayLanguage::English)),
            "Custom server");
}

TEST(APIProvider, CatalogueAndRawValues) {
  // Joining the raw values with spaces lets one comparison below pin the order, the spelling and
  // the number of providers.
  std::string raws;
  for (auto provider : kAllAPIProviders) {
    raws += std::string(rawValue(provider)) + " ";
    EXPECT_EQ(apiProviderFromRawValue(rawValue(provider)), provider);
    // The default model is the first suggestion, and every suggestion has its texts.
    const auto& models = suggestedModels(provider);
    // Custom has no suggestions, so its default must be empty text; reading front() of the empty
    // list would be undefined.
    EXPECT_EQ(defaultModel(provider), models.empty() ? "" : models.front().id);
    for (const auto& model : models) {
      EXPECT_FALSE(model.id.empty() || model.name.empty() || model.note.empty()) << model.id;
    }
  }
  EXPECT_EQ(raws, "openAI openRouter custom ");
  // Raw values are matched with their exact case, so the display spelling is not accepted.
  EXPECT_EQ(apiProviderFromRawValue("OpenAI"), std::nullopt);
  EXPECT_EQ(suggestedModels(APIProvider::openAI).size(), 4u);
  EXPECT_EQ(suggestedModels(APIProvider::openAI)[1].id, "gpt-4o-mini");
  EXPECT_EQ(suggestedModels(APIProvider::openRouter).size(), 5u);
  EXPECT_EQ(defaultModel(APIProvider::openRouter), "google/gemma-3-12b-it");
  EXPECT_TRUE(suggestedModels(APIProvider::custom).empty());
  EXPECT_EQ(baseURL(APIProvider::custom), std::nullopt);
  EXPECT_EQ(displayName(APIProvider::custom, ja), "カスタム");
  EXPECT_EQ(keyPlaceholder(APIProvider::custom, ja), "API キー");
  EXPECT_EQ(keyPlaceholder(APIProvider::openAI, ja), "sk-...");
}

TEST(ModelPreference, RawValuesAndLabels) {
  EXPECT_EQ(modelPreferenceFromRawValue("onDevice"), ModelPreference::onDevice);
  EXPECT_EQ(modelPreferenceFromRawValue("ownAPI"), ModelPreference::ownAPI);
  // The lookup is case-sensitive here too, and an unknown spelling gives no value instead of a
  // default.
  EXPECT_EQ(modelPreferenceFromRawValue("OwnAPI"), std::nullopt);
  EXPECT_EQ(label(ModelPreference::onDevice, ja), "パソコンの中（オンデバイスAI）");
  EXPECT_EQ(label(ModelPreference::ownAPI, ja), "自分の API キー");
  EXPECT_EQ(label(ModelPreference::ownAPI, DisplayLanguage::English), "Your own API key");
}

}  // namespace
}  // namespace koravo
