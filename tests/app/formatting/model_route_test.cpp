/*
 * Checks which route a model call takes for given settings and stored keys, and which message the
 * user gets when the chosen route is not ready. The fixture keeps settings in a store under a
 * temporary directory and keys in memory, so no test touches the real ones. Each case first writes
 * its settings through configure(), then the key where one matters, and only then asks the
 * function under test, which reads that state anew.
 */
#include "app/formatting/model_route.h"

#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

constexpr auto ja = DisplayLanguage::Japanese;

class ModelRouteTest : public testing::Test {
 protected:
  void SetUp() override {
    store = DefaultsStore::forDomain("route", dir.path() / "config");
    settings = std::make_unique<TandelSettings>(*store);
  }
  // Sets all four settings together, so a case in a loop does not inherit a value from the case
  // before it.
  void configure(ModelPreference preference, APIProvider provider, std::string model, std::string customURL) {
    settings->setModelPreference(preference);
    settings->setApiProvider(provider);
    // The model name is filed under the provider's raw value, so it belongs to the provider chosen
    // in this same call.
    settings->setApiModels({{std::string(rawValue(provider)), std::move(model)}});
    settings->setCustomBaseURL(std::move(customURL));
  }

  // The order matters: members are destroyed in reverse, so settings goes before the store it was
  // built on, and the directory outlives both.
  test::TempDir dir;
  std::shared_ptr<DefaultsStore> store;
  std::unique_ptr<TandelSettings> settings;
  InMemorySecretStore secrets;
};

TEST_F(ModelRouteTest, ProviderKeyIsTrimmedAndBlankCountsAsNone) {
  // Pairs of what is stored and what must come back. No entry, an empty key and pure white space
  // all mean no key, while "  sk-1 \n" comes back as "sk-1".
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt}, {" \n\t", std::nullopt}, {"  sk-1 \n", "sk-1"}};
  for (const auto& [stored, key] : cases) {
    if (stored) secrets.write(*stored, "openRouter");
    else secrets.remove("openRouter");
    EXPECT_EQ(providerAPIKey(APIProvider::openRouter, secrets), key);
  }
  // With a key stored for openAI only, asking for openRouter must still find nothing.
  secrets.write("sk-other", "openAI");
  secrets.remove("openRouter");
  EXPECT_EQ(providerAPIKey(APIProvider::openRouter, secrets), std::nullopt) << "another provider's key was used";
}

TEST_F(ModelRouteTest, RouteForEveryCombination) {
  const auto api = ModelRoute::api(false);
  for (auto preference : kAllModelPreferences) {
    for (auto provider : kAllAPIProviders) {
      // Missing, blank and usable key; a blank one must act like a missing one. With three
      // addresses, two models and two on-device states this gives 36 cases for each pair of
      // preference and provider.
      for (const std::optional<std::string>& key : {std::optional<std::string>(), std::optional<std::string>("  "),
                                                    std::optional<std::string>("sk-1")}) {
        for (const std::string url : {"https://llm.example/v1", "http://llm.example/v1", ""}) {
          for (const std::string model : {"", "my-model"}) {
            for (const bool onDevice : {false, true}) {
              configure(preference, provider, model, url);
              // The key is written or removed on every pass, since the secret store lives through
              // the whole loop.
              if (key) secrets.write(*key, rawValue(provider));
              else secrets.remove(rawValue(provider));

              // The address and the typed model count only for the custom provider. openAI with
              // "sk-1", no URL and no model can be called; custom with the https address and
              // "my-model" can be called even without a key, but not with the plain http address.
              const bool addressKnown = provider != APIProvider::custom || url == "https://llm.example/v1";
              const bool modelKnown = provider != APIProvider::custom || !model.empty();
              const bool keyNeeded = provider != APIProvider::custom;
              const bool keyStored = key == std::optional<std::string>("sk-1");
              const bool callable = addressKnown && modelKnown && (keyStored || !keyNeeded);
              // An API that is preferred but cannot be called falls back to the on-device model if
              // there is one, otherwise to unavailable. A complete API setup is not used unless
              // ownAPI is the preference.
              ModelRoute expected = onDevice ? ModelRoute::onDevice() : ModelRoute::unavailable();
              if (preference == ModelPreference::ownAPI && callable) expected = api;

              EXPECT_EQ(currentModelRoute(*settings, secrets, onDevice), expected)
                  << rawValue(preference) << " " << rawValue(provider) << " key=" << key.value_or("<none>")
                  << " url=" << url << " model=" << model << " onDevice=" << onDevice;
            }
          }
        }
      }
    }
  }
}

TEST_F(ModelRouteTest, ReadinessMessageNamesWhatIsMissing) {
  struct Case {
    ModelPreference preference;
    APIProvider provider;
    std::string model;
    std::string url;
    std::string message;
  };
  const std::string noURL = "APIの接続先URLを確認してください。設定の「AI」で変更できます";
  const std::string noKey = "APIキーが未設定です。設定の「AI」で保存してください";
  const std::string noModel = "APIのモデル名が未設定です。設定の「AI」で入力してください";
  // The function is not handed the secret store, so the message depends on the settings alone. A
  // model name of one space counts as missing, and plain http passes the address check for
  // localhost. For openAI the empty model and address are no obstacle, so the key is what gets
  // named.
  const Case cases[] = {
      {ModelPreference::ownAPI, APIProvider::custom, "m", "ftp://llm.example", noURL},
      {ModelPreference::ownAPI, APIProvider::custom, "m", "", noURL},
      {ModelPreference::ownAPI, APIProvider::custom, "m", "http://localhost:8080/v1", noKey},
      {ModelPreference::ownAPI, APIProvider::custom, " ", "https://llm.example/v1", noModel},
      {ModelPreference::ownAPI, APIProvider::openAI, "", "", noKey},
      {ModelPreference::onDevice, APIProvider::openAI, "", "",
       "この環境ではオンデバイスAIを利用できません\n"
       "このデスクトップでAI編集を使うには、「AI」で自分のAPIキーを設定してください。音声入力は使えます。"},
  };
  for (const auto& c : cases) {
    configure(c.preference, c.provider, c.model, c.url);
    EXPECT_EQ(modelReadinessMessage(*settings, AppleIntelligenceReadiness::unsupported, ja), c.message) << c.url;
  }
  // The loop's last case left the on-device preference in place, so this asks for the same message
  // in English.
  EXPECT_EQ(modelReadinessMessage(*settings, AppleIntelligenceReadiness::unsupported, DisplayLanguage::English),
            "On-device AI is not available on this system\nOn this desktop, AI edits need your own API key: set it "
            "under “AI”. Dictation works.");
}

}  // namespace
}  // namespace koravo
