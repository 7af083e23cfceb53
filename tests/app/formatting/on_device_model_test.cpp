/*
 * Checks the on-device model in two settings: as this desktop provides it, where every question
 * must end in a typed error with a reason, and on top of a fake system model that records its
 * sessions. The fake is given its answer before each call, and its sessions are read afterwards to
 * see what the call passed on.
 */
#include "app/formatting/on_device_model.h"

#include "platform/fake/fake_system_language_model.h"
#include "platform/linux/llm/unavailable_system_language_model.h"
#include "tests/app/audio/recorder_fixture.h"

#include <gtest/gtest.h>

namespace koravo::test {
namespace {

struct Tag {
  std::string name;
  static std::string generableName() { return "Tag"; }
  static JSONValue generationSchema() { return JSONValue::parse(R"({"type":"object"})"); }
  // A missing or non-string name gives no Tag, which generate() must turn into an exception, as
  // the {"other":1} answer below shows.
  static std::optional<Tag> fromGeneratedContent(const JSONValue& content) {
    const JSONValue* name = content.member("name");
    if (!name || !name->stringValue()) return std::nullopt;
    return Tag{*name->stringValue()};
  }
};

TEST(OnDeviceModel, ThisDesktopHasNoModelAndSaysWhy) {
  EXPECT_FALSE(OnDeviceModel::isAvailable());
  EXPECT_EQ(OnDeviceModel::readiness(), AppleIntelligenceReadiness::unsupported);
  OnDeviceModel model;
  EXPECT_FALSE(model.isRemote());
  try {
    awaitTask(model.respond("i", "p"));
    // Without this line a call that returned normally would skip the catch block and the test
    // would pass.
    ADD_FAILURE() << "answered";
  } catch (const SystemModelUnavailable& error) {
    EXPECT_EQ(error.availability(), SystemModelAvailability::deviceNotEligible);
    EXPECT_EQ(std::string(error.what()), failureReason(AppleIntelligenceReadiness::unsupported, DisplayLanguage::Japanese));
  }
}

TEST(OnDeviceModel, EachCallHasItsOwnGreedySession) {
  FakeSystemLanguageModel system;
  OnDeviceModel model(system);
  system.setAnswer("first");
  EXPECT_EQ(awaitTask(model.respond("rules", "one")), "first");
  EXPECT_EQ(awaitTask(model.respond("rules", "two")), "first");
  ASSERT_EQ(system.sessions().size(), 2U);
  // The second session holds only "two": nothing from the first call may carry over as
  // conversation history.
  EXPECT_EQ(system.sessions()[1]->prompts, std::vector<std::string>{"two"});
  EXPECT_EQ(system.sessions()[1]->instructions, "rules");
  EXPECT_EQ(system.sessions()[0]->options[0], (GenerationOptions{true, std::nullopt, std::nullopt}));

  system.setGenerated(JSONValue::parse(R"({"name":"x"})"));
  EXPECT_EQ(awaitTask(model.generate<Tag>("rules", "p")).name, "x");
  system.setGenerated(JSONValue::parse(R"({"other":1})"));
  EXPECT_THROW(awaitTask(model.generate<Tag>("rules", "p")), std::runtime_error);
  system.failWith("guardrail");
  EXPECT_THROW(awaitTask(model.respond("rules", "p")), std::runtime_error);
}

}  // namespace
}  // namespace koravo::test
