/*
 * Checks the statement that tells the user what is sent off the machine, as built from a speech
 * provider, a model route and a display language. The first test hands routes in directly. The
 * second works the route out from settings and a secret store, so a missing key shows up in the
 * statement.
 */
#include "app/shell/outbound_summary.h"

#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "app/formatting/model_route.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

constexpr auto ja = DisplayLanguage::Japanese;
const std::string kAqua = "録音音声をAqua Voiceに送信します（米国で処理、利用料金が発生します）。";
const std::string kApi = "選んだAPIに文章・編集指示を送ります。文脈を読む設定では入力欄の文脈も含まれます。";

TEST(OutboundSummary, speechProviderAndModelRouteGiveTheFourStatements) {
  struct Case {
    SpeechProvider provider;
    ModelRoute route;
    std::string expected;
  };
  // The two parts are independent: avalon brings the audio sentence and an API route the text one.
  // With both they are joined, audio first, with nothing between; with neither the answer is "なし".
  const Case cases[] = {
      {SpeechProvider::apple, ModelRoute::onDevice(), "なし"},
      {SpeechProvider::apple, ModelRoute::unavailable(), "なし"},
      {SpeechProvider::apple, ModelRoute::api(false), kApi},
      {SpeechProvider::apple, ModelRoute::api(true), kApi},
      {SpeechProvider::avalon, ModelRoute::onDevice(), kAqua},
      {SpeechProvider::avalon, ModelRoute::unavailable(), kAqua},
      {SpeechProvider::avalon, ModelRoute::api(false), kAqua + kApi},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outboundSummary(c.provider, c.route, ja), c.expected) << rawValue(c.provider);
  }
  EXPECT_EQ(outboundSummary(SpeechProvider::apple, ModelRoute::onDevice(), DisplayLanguage::English), "None");
}

TEST(OutboundSummary, anOwnApiThatIsNotSetUpSendsNoText) {
  test::TempDir dir;
  auto store = DefaultsStore::forDomain("outbound", dir.path());
  TandelSettings settings(*store);
  InMemorySecretStore secrets;
  settings.setModelPreference(ModelPreference::ownAPI);
  settings.setApiProvider(APIProvider::openAI);
  // No key: the route falls back to the on-device model, and the statement follows the route.
  const auto fallback = currentModelRoute(settings, secrets, true);
  EXPECT_EQ(fallback, ModelRoute::onDevice());
  EXPECT_EQ(outboundSummary(settings.speechProvider(), fallback, ja), "なし");
  // Only the secret changes here. The settings stay as they were, so the route has to be worked
  // out again instead of reusing fallback.
  secrets.write("sk-1", "openAI");
  EXPECT_EQ(outboundSummary(settings.speechProvider(), currentModelRoute(settings, secrets, true), ja), kApi);
}

}  // namespace
}  // namespace koravo
