/*
 * Checks text formatting by an on-device model, using a fake that records its sessions. The
 * fixture's format() waits for the service's task; the tests then look at which session was used,
 * the options it got, the cleaned answer and the log.
 */
#include "app/formatting/formatting_service.h"

#include "platform/fake/fake_system_language_model.h"
#include "tests/app/audio/recorder_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo::test {
namespace {

class FormattingServiceTest : public testing::Test {
 protected:
  std::optional<std::string> format(std::string instructions, std::string text) {
    return awaitTask(service.format(std::move(instructions), std::move(text)));
  }

  // system and logLines come before service, which refers to both and so must be destroyed first.
  FakeSystemLanguageModel system;
  std::vector<std::string> logLines;
  FormattingService service{&system, [this](std::string_view category, std::string_view message) {
                              logLines.push_back(std::string(category) + ": " + std::string(message));
                            }};
};

TEST_F(FormattingServiceTest, APreparedSessionServesOneFormattingWithTheSameInstructions) {
  system.setAnswer("ok");
  service.prewarm("rules");
  ASSERT_EQ(system.sessions().size(), 1U);
  EXPECT_EQ(system.sessions()[0]->prewarms, 1);
  EXPECT_EQ(format("rules", "text"), "ok");
  EXPECT_EQ(system.sessions().size(), 1U);
  EXPECT_FALSE(service.hasWarmedSession());
  EXPECT_EQ(format("rules", "text"), "ok");
  EXPECT_EQ(system.sessions().size(), 2U) << "a prepared session was used twice";

  // This makes the third session, but its instructions do not match the next request: a fourth is
  // opened, and the third is dropped without having seen a prompt.
  service.prewarm("old rules");
  EXPECT_EQ(format("new rules", "text"), "ok");
  ASSERT_EQ(system.sessions().size(), 4U);
  EXPECT_TRUE(system.sessions()[2]->prompts.empty());
  EXPECT_EQ(system.sessions()[3]->instructions, "new rules");
  EXPECT_FALSE(service.hasWarmedSession());
}

TEST_F(FormattingServiceTest, AnswerTokensFollowTheTextLength) {
  // Two tokens per character, held between 200 and 1200: 50 gives 200, 300 gives 600, 1000 gives
  // 1200. Characters count, not bytes, as あ takes three bytes in UTF-8.
  const std::pair<std::size_t, int> cases[] = {{50, 200}, {300, 600}, {1000, 1200}, {0, 200}};
  for (const auto& [characters, tokens] : cases) {
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) text += "あ";
    EXPECT_EQ(FormattingService::maximumResponseTokens(text), tokens);
    format("rules", text);
    EXPECT_EQ(system.sessions().back()->options.back(), (GenerationOptions{false, 0.2, tokens}));
  }
}

TEST_F(FormattingServiceTest, TagsAroundTheAnswerAreRemoved) {
  const std::pair<std::string, std::string> cases[] = {
      {"<output>Hello.</output>", "Hello."},
      {"<Transcription>\nテキスト\n</Transcription>", "テキスト"},
      {"<text lang=\"ja\">本文</text>", "本文"},
      {"<speaker id=1>A</speaker>: <b>keep</b>", "A: <b>keep</b>"},
      {"  ", ""},
  };
  // Wrapper tags go even with attributes or a capital letter, while the b tag inside the answer
  // stays.
  for (const auto& [answer, kept] : cases) {
    system.setAnswer(answer);
    EXPECT_EQ(format("rules", "text"), kept);
  }
}

TEST_F(FormattingServiceTest, AnUnavailableOrFailingModelGivesNothing) {
  service.prewarm("rules");
  system.setAvailability(SystemModelAvailability::deviceNotEligible);
  EXPECT_EQ(format("rules", "text"), std::nullopt);
  // Availability is checked before the prepared session is taken, so the session is still there
  // afterwards.
  EXPECT_TRUE(service.hasWarmedSession()) << "the prepared session was touched";
  EXPECT_EQ(logLines, std::vector<std::string>{"Formatting: the on-device model is not available"});

  logLines.clear();
  system.setAvailability(SystemModelAvailability::available);
  system.failWith("context exceeded");
  EXPECT_EQ(format("rules", "text"), std::nullopt);
  EXPECT_EQ(logLines, std::vector<std::string>{"Formatting: on-device model formatting failed: context exceeded"});
  // A model failure is logged and yields no text, but does not show up in lastFailure().
  EXPECT_EQ(service.lastFailure(), std::nullopt);
}

}  // namespace
}  // namespace koravo::test
