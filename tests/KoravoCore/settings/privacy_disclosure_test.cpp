/*
 * Pins the exact wording of PrivacyDisclosure::modelLine in Japanese and English. The destination
 * string is repeated as given for the api route; onDevice and unavailable answer なし even when a
 * destination and context are passed in.
 */
#include "KoravoCore/settings/privacy_disclosure.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(PrivacyDisclosure, modelLineNamesTheDestinationOnlyForTheApiRoute) {
  const ModelRoute api{ModelRoute::Kind::api, false};
  const ModelRoute automatic{ModelRoute::Kind::api, true};
  const ModelRoute onDevice{ModelRoute::Kind::onDevice, false};
  const ModelRoute unavailable{ModelRoute::Kind::unavailable, false};
  const auto ja = DisplayLanguage::Japanese;
  EXPECT_EQ(PrivacyDisclosure::modelLine(onDevice, "OpenAI", true, ja), "なし");
  EXPECT_EQ(PrivacyDisclosure::modelLine(unavailable, "OpenAI", true, ja), "なし");
  // The third argument alone adds 入力欄の文脈 to the end of the list; with false the list stops at
  // 返信するメール.
  EXPECT_EQ(PrivacyDisclosure::modelLine(api, "OpenAI", true, ja),
            "OpenAIに送る（整形する文・選んだ文・頼みごと・返信するメール・入力欄の文脈）");
  EXPECT_EQ(PrivacyDisclosure::modelLine(api, "OpenAI", false, ja), "OpenAIに送る（整形する文・選んだ文・頼みごと・返信するメール）");
  EXPECT_EQ(PrivacyDisclosure::modelLine(automatic, "OpenAI", false, ja), PrivacyDisclosure::modelLine(api, "OpenAI", false, ja));
  EXPECT_EQ(PrivacyDisclosure::modelLine(api, "llm.local", false, DisplayLanguage::English),
            "Sent to llm.local (text to polish, selected text, requests, mail replies)");
}

}  // namespace
}  // namespace koravo
