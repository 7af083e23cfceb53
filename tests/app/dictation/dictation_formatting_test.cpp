// The formatted mode in a whole dictation, with an OpenAI-compatible service on 127.0.0.1.
#include "tests/app/dictation/dictation_fixture.h"
#include "app/formatting/on_device_model.h"
#include "platform/fake/fake_system_language_model.h"
#include "platform/linux/llm/unavailable_system_language_model.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

namespace koravo::test {
namespace {

using Behaviour = LoopbackChatServer::Behaviour;

// Puts formatted dictation on the custom provider, whose base URL, model entry and stored key all
// go under the name "custom" and lead to the loopback server. The server is a member, so it exists
// before SetUp asks for its address.
class DictationFormattingTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    makeReady();
    settings->setMode(TranscriptionMode::formatted);
    settings->setModelPreference(ModelPreference::ownAPI);
    settings->setApiProvider(APIProvider::custom);
    settings->setApiModels({{"custom", "local-model"}});
    settings->setCustomBaseURL(server.baseURL());
    secrets->write("sk-local", "custom");
  }
  // The rule text the session sent, taken out of the "<transcription>" message.
  std::string sentTranscript() const {
    // Reads the last message of the last request, so a call must have reached the server first;
    // back() on an empty list is undefined. The opening tag with its line break is 16 characters
    // and the closing one 17: from a content of 36 characters the first cut leaves 20, the second
    // the 3 spoken ones.
    const auto body = JSONValue::parse(ParsedRequest::from(server.requests().back()).body.toStdString());
    const auto* messages = body.member("messages")->arrayValue();
    std::string text = *messages->back().member("content")->stringValue();
    text = text.substr(std::string("<transcription>\n").size());
    return text.substr(0, text.size() - std::string("\n</transcription>").size());
  }

  LoopbackChatServer server;
  const std::string spoken = "um so please send the quarterly report to anna by friday";
};

TEST_F(DictationFormattingTest, TheModelsAnswerIsTyped) {
  server.answer(200,
                LoopbackChatServer::answerText("<output>Please send the quarterly report to Anna by Friday.</output>"));
  ASSERT_TRUE(dictate(spoken));
  ASSERT_EQ(server.requests().size(), 1U);
  EXPECT_EQ(ParsedRequest::from(server.requests()[0]).header("Authorization"), "Bearer sk-local");
  EXPECT_EQ(field->value, "Please send the quarterly report to Anna by Friday.");
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].text, "Please send the quarterly report to Anna by Friday.");
  EXPECT_EQ(entries()[0].note, std::nullopt);
  EXPECT_EQ(controller->formatNote(), std::nullopt);
}

TEST_F(DictationFormattingTest, AfterASentenceTheAnswerGoesInSpacedAndItsRevertKeepsTheSpace) {
  field->value = "Hi Tom.";
  // "Hi Tom." has seven characters, so this is an empty selection right after the full stop. The
  // answer must then arrive with a leading space, which belongs to the inserted text and therefore
  // to its undo record.
  field->selection = AccessibleTextPort::Range{7, 0};
  server.answer(200,
                LoopbackChatServer::answerText("<output>Please send the quarterly report to Anna by Friday.</output>"));
  ASSERT_TRUE(dictate(spoken));
  EXPECT_EQ(field->value, "Hi Tom. Please send the quarterly report to Anna by Friday.");
  ASSERT_TRUE(controller->lastInsert());
  EXPECT_EQ(controller->lastInsert()->text, " Please send the quarterly report to Anna by Friday.");
  // Reverting to the transcript replaces the space and the answer by the space and the transcript.
  EXPECT_EQ(controller->lastInsert()->unformatted, " " + sentTranscript());
}

TEST_F(DictationFormattingTest, ADriftedOrEmptyAnswerTypesTheRuleText) {
  // The first answer shares no wording with the dictation, the second is blank once its tags are
  // gone. Both calls succeed with status 200, so the fallback to the rule text rests on the
  // content alone.
  for (const std::string& content : {std::string("<output>Completely unrelated words about gardening tools.</output>"),
                                     std::string("<output> </output>")}) {
    SCOPED_TRACE(content);
    history->clear();
    field->value = "";
    field->selection = AccessibleTextPort::Range{0, 0};
    server.answer(200, LoopbackChatServer::answerText(content));
    ASSERT_TRUE(dictate(spoken));
    const std::string rules = sentTranscript();
    EXPECT_NE(rules, spoken) << "the rules did not run first";
    EXPECT_EQ(field->value, rules);
    ASSERT_EQ(entries().size(), 1U);
    // A rejected answer leaves no note, unlike a failed call, whose reason is written to the
    // entry.
    EXPECT_EQ(entries()[0].note, std::nullopt);
  }
}

TEST_F(DictationFormattingTest, AFailedCallLeavesItsNoteInTheHistory) {
  server.answer(500, R"({"error":{"message":"overloaded","type":"server_error"}})");
  ASSERT_TRUE(dictate(spoken));
  EXPECT_EQ(field->value, sentTranscript());
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, HistoryEntry::Kind::dictation);
  EXPECT_EQ(entries()[0].note, "整形に失敗（API 側でエラーが起きています（500））");
  // Status and type come from the scripted reply; its error object has no code, which the line
  // shows as "-". The loop below makes sure the stored key is in none of the log lines.
  EXPECT_TRUE(logged("[API] 失敗 status=500 type=server_error code=-"));
  for (const auto& line : logLines()) EXPECT_EQ(line.find("sk-local"), std::string::npos);
}

TEST_F(DictationFormattingTest, DiscardingWhileTheModelWorksAbortsTheCallAndTypesNothing) {
  // The request is accepted but held without an answer. Waiting for its arrival before discarding
  // makes sure the call is really in flight, so the client's close can be observed.
  server.script({{Behaviour::hold, 0, {}, {}}});
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear(spoken);
  release();
  ASSERT_TRUE(server.waitForRequests(1));
  controller->discardRecording();
  EXPECT_TRUE(server.waitForClientClose()) << "the model call was left running";
  ASSERT_TRUE(settle());
  EXPECT_EQ(field->value, "");
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
}

// The session over an on-device model that is there (a stand-in: this desktop has none).
class OnDeviceDictationFormattingTest : public DictationFixture {
 protected:
  void SetUp() override {
    // The fake goes in ahead of the base setup, so that whatever the base builds already meets it
    // as the shared model.
    OnDeviceModel::setSharedSystemModel(model);
    DictationFixture::SetUp();
    makeReady();
    settings->setMode(TranscriptionMode::formatted);
    settings->setModelPreference(ModelPreference::onDevice);
  }
  void TearDown() override {
    DictationFixture::TearDown();
    // The fake dies with the fixture. Its replacement is static and so outlives this method and
    // the test.
    static UnavailableSystemLanguageModel desktop;
    OnDeviceModel::setSharedSystemModel(desktop);
  }
  FakeSystemLanguageModel model;
};

TEST_F(OnDeviceDictationFormattingTest, TheSessionPreparedAtThePressFormatsTheDictation) {
  model.setAnswer("<output>Please send the quarterly report to Anna by Friday.</output>");
  ASSERT_TRUE(startRecording());
  // One session exists before any sound is fed, prewarmed once. The count is still one after the
  // release, which shows that formatting used this session and did not open another.
  ASSERT_EQ(model.sessions().size(), 1U);
  EXPECT_EQ(model.sessions()[0]->prewarms, 1);
  feed(0.2F);
  hear("um so please send the quarterly report to anna by friday");
  ASSERT_TRUE(releaseAndFinish());
  EXPECT_EQ(model.sessions().size(), 1U) << "the prepared session was not used";
  EXPECT_EQ(field->value, "Please send the quarterly report to Anna by Friday.");

  // The count carries over from the first dictation, so staying at one means that a press in fast
  // mode prepared nothing. The recording started here is ended explicitly, since it is never
  // released.
  settings->setMode(TranscriptionMode::fast);
  ASSERT_TRUE(startRecording());
  EXPECT_EQ(model.sessions().size(), 1U) << "prepared outside the formatted mode";
  endAnySession();
}

}  // namespace
}  // namespace koravo::test
