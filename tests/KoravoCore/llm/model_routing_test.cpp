/*
 * Checks where a model request goes and what the user is told about it. ModelRouting::decide turns
 * the preference, the state of the on-device model, the API configuration and the key into a
 * ModelRoute; statusLine and disclosure then turn that route into text. The flag on an API route
 * records that the API was chosen automatically, and it changes the wording. The last test covers
 * the readiness of the on-device model, from the system's reason to its title and detail.
 */
#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/llm/model_routing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

constexpr auto ja = DisplayLanguage::Japanese;
constexpr auto en = DisplayLanguage::English;

TEST(ModelRouting, DecideForEveryCombination) {
  // The flag is false when the user chose the API and true when it stands in for an on-device
  // model that cannot be used.
  const auto api = ModelRoute::api(false);
  const auto automatic = ModelRoute::api(true);
  const auto onDevice = ModelRoute::onDevice();
  const auto unavailable = ModelRoute::unavailable();
  struct Case {
    ModelPreference preference;
    bool apple, usable, key;
    ModelRoute route;
  };
  using P = ModelPreference;
  // Two preferences times eight combinations of three flags give these 16 rows. With ownAPI a
  // usable configuration is enough and the key is not looked at; otherwise the on-device model is
  // the way back. With onDevice the API is taken just when the on-device model is missing and both
  // configuration and key are there, so no text goes to a server without a key on that path.
  const Case cases[] = {
      {P::ownAPI, false, false, false, unavailable}, {P::ownAPI, false, false, true, unavailable},
      {P::ownAPI, false, true, false, api},          {P::ownAPI, false, true, true, api},
      {P::ownAPI, true, false, false, onDevice},     {P::ownAPI, true, false, true, onDevice},
      {P::ownAPI, true, true, false, api},           {P::ownAPI, true, true, true, api},
      {P::onDevice, false, false, false, unavailable}, {P::onDevice, false, false, true, unavailable},
      {P::onDevice, false, true, false, unavailable},  {P::onDevice, false, true, true, automatic},
      {P::onDevice, true, false, false, onDevice},     {P::onDevice, true, false, true, onDevice},
      {P::onDevice, true, true, false, onDevice},      {P::onDevice, true, true, true, onDevice},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelRouting::decide(c.preference, c.apple, c.usable, c.key), c.route)
        << rawValue(c.preference) << " apple=" << c.apple << " usable=" << c.usable << " key=" << c.key;
  }
  // The flag must count in equality, or the table could not tell a chosen API route from an
  // automatic one.
  EXPECT_NE(api, automatic);
  EXPECT_TRUE(automatic.usesAPI());
  EXPECT_FALSE(onDevice.usesAPI());
}

TEST(ModelRouting, StatusLinesAndDisclosures) {
  using P = ModelPreference;
  const std::string sent = "選んだ文・頼みごと・整形する文・返信するメールをOpenAIに送ります。";
  // The automatic case puts its reason in front of the same sentence, so the user still reads what
  // is sent and where.
  const std::string sentAutomatically = "オンデバイスAI が使えないので、" + sent;
  struct Case {
    P preference;
    ModelRoute route;
    std::optional<std::string> line;
  };
  // There is no line when the preference is met on the device, as there is nothing to explain. An
  // API route always gets one here, and its wording follows the route's flag: api(false) reads the
  // same under both preferences.
  const Case cases[] = {
      {P::onDevice, ModelRoute::onDevice(), std::nullopt},
      {P::ownAPI, ModelRoute::onDevice(), "API の設定がそろうまで、オンデバイスAI を使います"},
      {P::onDevice, ModelRoute::unavailable(), "オンデバイスAI が使えません。API キーを入れると使えます"},
      {P::ownAPI, ModelRoute::unavailable(), "API の設定がそろっていません"},
      {P::ownAPI, ModelRoute::api(false), sent},
      {P::onDevice, ModelRoute::api(false), sent},
      {P::onDevice, ModelRoute::api(true), sentAutomatically},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelRouting::statusLine(c.preference, c.route, "OpenAI", ja), c.line);
    // An absent line is absent in both languages, so the comparison would fail there without this
    // guard.
    if (c.line) {
      EXPECT_NE(ModelRouting::statusLine(c.preference, c.route, "OpenAI", en), c.line);
    }
  }
  // Nothing leaves the device on these two routes, so there is nothing to disclose.
  EXPECT_EQ(ModelRouting::disclosure(ModelRoute::onDevice(), "x", ja), std::nullopt);
  EXPECT_EQ(ModelRouting::disclosure(ModelRoute::unavailable(), "x", ja), std::nullopt);
  // The destination contains %@ to show that the name is inserted as plain text and not read as a
  // format.
  EXPECT_EQ(ModelRouting::disclosure(ModelRoute::api(false), "llm.example %@", en),
            "Selected text, requests, text to polish and mail replies are sent to llm.example %@.");
  EXPECT_EQ(ModelRouting::unavailableMessage(ja),
            "オンデバイスAI が使えません。設定の「AI」で自分の API キーを使えます");
}

TEST(AppleIntelligenceReadiness, RawValuesTextsAndTheAvailabilityRule) {
  // Going over the full list makes a newly listed readiness fail until it has a raw value that
  // reads back and texts that differ between languages.
  for (auto readiness : kAllAppleIntelligenceReadinesses) {
    EXPECT_EQ(appleIntelligenceReadinessFromRawValue(rawValue(readiness)), readiness);
    EXPECT_EQ(isAvailable(readiness), readiness == AppleIntelligenceReadiness::available);
    EXPECT_NE(title(readiness, en), title(readiness, ja));
    EXPECT_NE(detail(readiness, en), detail(readiness, ja));
  }
  // Raw values are case-sensitive, and unknown text gives no value rather than the unknown
  // readiness.
  EXPECT_EQ(appleIntelligenceReadinessFromRawValue("Available"), std::nullopt);
  EXPECT_EQ(appleIntelligenceReadinessFromRawValue(""), std::nullopt);
  // The reason is one string of two lines: what is wrong, then what the user can do.
  EXPECT_EQ(failureReason(AppleIntelligenceReadiness::disabled, ja),
            "オンデバイスAIがオフです\n"
            "システム設定でオンデバイスAIを有効にしてください。音声入力とAIを使わない編集はそのまま使えます。");

  // A reason with no readiness of its own maps to unknown, so it is not shown as ready.
  const std::pair<SystemModelAvailability, AppleIntelligenceReadiness> rule[] = {
      {SystemModelAvailability::available, AppleIntelligenceReadiness::available},
      {SystemModelAvailability::appleIntelligenceNotEnabled, AppleIntelligenceReadiness::disabled},
      {SystemModelAvailability::modelNotReady, AppleIntelligenceReadiness::preparing},
      {SystemModelAvailability::deviceNotEligible, AppleIntelligenceReadiness::unsupported},
      {SystemModelAvailability::otherReason, AppleIntelligenceReadiness::unknown},
  };
  for (const auto& [availability, readiness] : rule) EXPECT_EQ(readinessFor(availability), readiness);
}

}  // namespace
}  // namespace koravo
