/*
 * Sends transcripts through the formatter against a loopback chat server or a fake on-device
 * model, then checks what comes back: the text, the optional note, the collected log lines and the
 * failure reason kept by the service. The fixture points the settings at the loopback server, and
 * single tests switch to another provider or to the on-device model. When formatting does not work
 * out, the caller gets the rule text back unchanged. A failed HTTP call also brings a note, while
 * an answer that is turned down shows up in the log alone. Cancellation is the exception: it is
 * thrown to the caller and gives no text.
 */
#include "app/formatting/transcript_formatter.h"

#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "KoravoCore/text/utf8.h"
#include "app/shell/tandel_settings.h"
#include "platform/fake/fake_system_language_model.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo::test {
namespace {

using Result = TranscriptFormatter::Result;

// Its length matters: it is above the 14 characters at which the model is still skipped, so tests
// using it do reach the model.
const std::string kRuleText = "今日は会議の資料を明日までに送ります";  // 18 characters
// The part before the first colon is the log category, which the fixture's sink joins to the
// message with ": ".
const std::string kFailed = "DictationController: formatting failed — using the transcript as-is";
const std::string kDrifted = "DictationController: formatting drifted from what was said — using the transcript as-is";

// Member order carries the wiring: the service takes the address of the fake model and the log
// sink, and the formatter takes the service, so each is declared after what it uses. The store and
// settings are built in SetUp instead, before a test body runs.
class TranscriptFormatterTest : public testing::Test {
 protected:
  void SetUp() override {
    store = DefaultsStore::forDomain("formatting", dir.path() / "config");
    settings = std::make_unique<TandelSettings>(*store);
    useCustomServer();
    // With the on-device model ruled out, an answer in these tests can come from nowhere but the
    // loopback server, until a test makes the model available.
    system.setAvailability(SystemModelAvailability::deviceNotEligible);
  }
  void useCustomServer() {
    settings->setModelPreference(ModelPreference::ownAPI);
    settings->setApiProvider(APIProvider::custom);
    settings->setApiModels({{"custom", "local-model"}});
    settings->setCustomBaseURL(server.baseURL());
  }
  // Blocks until the formatting task ends, so a test that must act while the call is open has to
  // call the formatter itself. The default token is one that nobody cancels.
  Result format(std::string text, CancellationToken cancel = {}) {
    return awaitTask(formatter.format(std::move(text), *settings, secrets, context, cancel));
  }
  // Needs at least one recorded request, because the last one is taken without a check.
  QByteArray lastBody() const { return ParsedRequest::from(server.requests().back()).body; }

  TempDir dir;
  std::shared_ptr<DefaultsStore> store;
  std::unique_ptr<TandelSettings> settings;
  InMemorySecretStore secrets;
  ManualScheduler scheduler;
  LoopbackChatServer server;
  FakeSystemLanguageModel system;
  std::vector<std::string> logLines;
  SystemLogSink log = [this](std::string_view category, std::string_view message) {
    logLines.push_back(std::string(category) + ": " + std::string(message));
  };
  FormattingService service{&system, log};
  TranscriptFormatter formatter{service, scheduler, log, [](std::string_view) {}};
  std::optional<FormattingPromptContext> context = FormattingPromptContext{"Mail", "前の文"};
};

TEST_F(TranscriptFormatterTest, SendsTheTranscriptWithTheInstructionsAndExample) {
  server.answer(200, LoopbackChatServer::answerText("<output>今日は会議の資料を、明日までに送ります。</output>"));
  // The entry has to reach the system message: the expected instructions below are built from the
  // same dictionary, so leaving it out of the request would break the comparison.
  settings->setDictionary({DictionaryEntry{*Uuid::fromString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), "Koravo", {"こらぼ"}}});
  EXPECT_EQ(format(kRuleText), (Result{"今日は会議の資料を、明日までに送ります。", std::nullopt}));
  ASSERT_EQ(server.requests().size(), 1U);

  const FormattingPrompt& prompt = FormattingPrompt::general();
  // With an empty example the comparison below could hold without showing that a real question and
  // answer pair is sent ahead of the transcript.
  ASSERT_FALSE(prompt.fewShotUser.empty());
  const std::string instructions = FormattingService::makeInstructions(prompt, settings->dictionary(), context, false);
  const auto body = JSONValue::parse(lastBody().toStdString());
  // The order is part of the check: instructions, the example's question, the example's answer,
  // and last the real transcript between its tags on lines of their own.
  EXPECT_EQ(*body.member("messages"), JSONValue(JSONValue::Array{
                                          JSONValue::Object{{"role", "system"}, {"content", instructions}},
                                          JSONValue::Object{{"role", "user"}, {"content", prompt.fewShotUser}},
                                          JSONValue::Object{{"role", "assistant"}, {"content", prompt.fewShotAssistant}},
                                          JSONValue::Object{{"role", "user"}, {"content", "<transcription>\n" + kRuleText + "\n</transcription>"}},
                                      }));
  EXPECT_EQ(body.member("temperature")->numberValue(), 0.3);
  // A missing member comes back as a null pointer, so this says that the field is not sent at all.
  EXPECT_EQ(body.member("response_format"), nullptr);
  EXPECT_EQ(*body.member("model")->stringValue(), "local-model");
  EXPECT_TRUE(logLines.empty());
}

TEST_F(TranscriptFormatterTest, EnglishDictationUsesTheEnglishPrompt) {
  settings->setLocaleIdentifier("en-US");
  const std::string said = "send the deck to anna by friday";
  // The opening tag has a capital letter, an attribute and a line break after it, and the closing
  // tag is in lower case. The plain sentence must still come out, so stripping cannot rely on one
  // exact spelling of the tag.
  server.answer(200, LoopbackChatServer::answerText(
                         "<Transcription lang=\"en\">\nSend the deck to Anna by Friday.\n</transcription>"));
  EXPECT_EQ(format(said).text, "Send the deck to Anna by Friday.");
  const auto body = JSONValue::parse(lastBody().toStdString());
  // The locale decides two things here: which prompt is used and the last argument, which is true
  // for this English run and false in the Japanese tests. The dictionary is empty because this
  // test sets none.
  EXPECT_EQ(*body.member("messages")->element(0)->member("content")->stringValue(),
            FormattingService::makeInstructions(FormattingPrompt::generalEnglish(), {}, context, true));
}

// In these rows the call itself succeeds and the content is turned down afterwards. That is why
// there is no note and no stored failure, just one log line saying why the rule text was kept.
TEST_F(TranscriptFormatterTest, AnswersThatCannotBeTrustedGiveTheRuleTextBack) {
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> log;
  };
  // The second row contains the whole rule text and still counts as drifted: 18 characters went in
  // and 18 + 60 = 78 come back. The third row has nothing left once its tags are gone, which is
  // logged as a failure and not as drift.
  const Case cases[] = {
      {"drifted", "<output>まったく関係のない別の話題がここに書かれています</output>", {kDrifted}},
      {"far too long", kRuleText + std::string(60, 'x'), {kDrifted}},
      {"only tags", "<output> </output>", {kFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logLines.clear();
    server.answer(200, LoopbackChatServer::answerText(c.answer));
    EXPECT_EQ(format(kRuleText), (Result{kRuleText, std::nullopt}));
    EXPECT_EQ(logLines, c.log);
    EXPECT_EQ(service.lastFailure(), std::nullopt);
  }
}

// One reason travels to three places: the note wraps it in brackets, the service keeps it bare,
// and the log puts the provider's name before it. The service's log line comes first, the one
// about keeping the transcript second.
TEST_F(TranscriptFormatterTest, AFailedCallLeavesTheNote) {
  struct Case {
    LoopbackChatServer::Reply reply;
    std::string reason;
  };
  // The server's own "bad key" text does not reach the reason, which follows from the status. A
  // 200 whose content is blank counts as an unreadable answer and gives a note, unlike the
  // tags-only answer in the test above.
  const Case cases[] = {
      {{LoopbackChatServer::Behaviour::answer, 500, "", {}}, "API 側でエラーが起きています（500）"},
      {{LoopbackChatServer::Behaviour::answer, 401, R"({"error":{"message":"bad key"}})", {}}, "API キーが正しくありません"},
      {{LoopbackChatServer::Behaviour::answer, 200, R"({"choices":[{"message":{"content":"   "}}]})", {}},
       "API の返事を読めませんでした"},
      {{LoopbackChatServer::Behaviour::reset, 0, {}, {}}, "ネットワークにつながりません"},
      {{LoopbackChatServer::Behaviour::truncate, 200, LoopbackChatServer::answerText("届かない"), {}},
       "API の返事を読めませんでした"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    logLines.clear();
    server.script({c.reply});
    EXPECT_EQ(format(kRuleText), (Result{kRuleText, "整形に失敗（" + c.reason + "）"}));
    EXPECT_EQ(service.lastFailure(), c.reason);
    EXPECT_EQ(logLines, (std::vector<std::string>{"Formatting: Formatting error (Custom Endpoint): " + c.reason, kFailed}));
  }
  // The next dictation starts without the old reason.
  server.answer(200, LoopbackChatServer::answerText("今日は会議の資料を明日までに送ります。"));
  // The last row left a reason behind in the service, so an empty note here shows that a good run
  // clears it.
  EXPECT_EQ(format(kRuleText).note, std::nullopt);
  EXPECT_EQ(service.lastFailure(), std::nullopt);
}

TEST_F(TranscriptFormatterTest, ShortTranscriptsSkipTheModel) {
  const std::string fourteen = "今日は会議の資料を送りますね";
  // The limit is counted in characters as a reader sees them, not in bytes: these 14 take 42 bytes
  // in UTF-8.
  ASSERT_EQ(text::graphemeCount(fourteen), 14U);
  // A reason left from an earlier run must not turn into a note on a transcript that was never
  // sent.
  service.setLastFailure("earlier");
  EXPECT_EQ(format(fourteen), (Result{fourteen, std::nullopt}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(logLines.empty());

  server.answer(200, LoopbackChatServer::answerText("今日は会議の資料を送りますね。"));
  // The added full stop makes 15 characters, the first length that goes to the model.
  EXPECT_EQ(format(fourteen + "。").text, "今日は会議の資料を送りますね。");
  EXPECT_EQ(server.requests().size(), 1U);
}

// A model this machine can never have is an absence: the rules' text, no failure line and no note. A model
// that exists but cannot answer now is the formatting's failure, logged as such.
TEST_F(TranscriptFormatterTest, WithoutAModelTheRuleTextStandsAndOnlyAnExistingModelFails) {
  const std::vector<std::string> failed{"Formatting: the on-device model is not available", kFailed};
  struct Case {
    const char* name;
    ModelPreference preference;
    SystemModelAvailability availability;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"this desktop, on-device preferred", ModelPreference::onDevice, SystemModelAvailability::deviceNotEligible, {}},
      {"this desktop, own API without a key", ModelPreference::ownAPI, SystemModelAvailability::deviceNotEligible, {}},
      {"a model switched off", ModelPreference::onDevice, SystemModelAvailability::appleIntelligenceNotEnabled, failed},
      {"a model still loading", ModelPreference::ownAPI, SystemModelAvailability::modelNotReady, failed},
      {"a model out for another reason", ModelPreference::onDevice, SystemModelAvailability::otherReason, failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logLines.clear();
    settings->setModelPreference(c.preference);
    // No key was stored for this provider, so the own-API rows cannot use it and fall back to the
    // on-device model. The "still loading" row shows this, since its log line speaks of that
    // model.
    settings->setApiProvider(APIProvider::openAI);
    system.setAvailability(c.availability);
    service.setLastFailure("an earlier dictation's");
    // The result is the same in all five rows, without a note even where a failure is logged; the
    // log lines alone tell the two kinds apart.
    EXPECT_EQ(format(kRuleText), (Result{kRuleText, std::nullopt}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(system.sessions().empty());
    EXPECT_EQ(logLines, c.lines);
  }
}

TEST_F(TranscriptFormatterTest, TheOnDeviceRoadUsesTheSessionPreparedAtThePress) {
  settings->setModelPreference(ModelPreference::onDevice);
  system.setAvailability(SystemModelAvailability::available);
  const std::string instructions =
      FormattingService::makeInstructions(FormattingPrompt::general(), settings->dictionary(), context, false);
  // The instructions are built just as the formatter will build them. One session at the end shows
  // that the prepared one was used and no second one was opened.
  service.prewarm(instructions);
  system.setAnswer("<output>今日は会議の資料を明日までに送ります。</output>");
  EXPECT_EQ(format(kRuleText), (Result{"今日は会議の資料を明日までに送ります。", std::nullopt}));
  ASSERT_EQ(system.sessions().size(), 1U);
  EXPECT_EQ(system.sessions()[0]->prompts, std::vector<std::string>{kRuleText}) << "the on-device prompt has no tags";
  EXPECT_TRUE(server.requests().empty());

  // A failure of the on-device model gives the rule text back without a note or a stored reason,
  // unlike a failed HTTP call.
  system.failWith("guardrail");
  EXPECT_EQ(format(kRuleText), (Result{kRuleText, std::nullopt}));
  EXPECT_EQ(service.lastFailure(), std::nullopt);
}

TEST_F(TranscriptFormatterTest, ACancelledDictationAbortsTheCall) {
  server.script({{LoopbackChatServer::Behaviour::hold, 0, {}, {}}});
  CancellationToken cancel;
  auto task = formatter.format(kRuleText, *settings, secrets, context, cancel);
  // Cancelling before the request has arrived would not prove that an open call is aborted, so the
  // test waits for it first. The server holds its answer back, which keeps the call open until
  // then.
  ASSERT_TRUE(server.waitForRequests(1));
  cancel.cancel();
  EXPECT_THROW(awaitTask(std::move(task)), CancellationError);
  EXPECT_TRUE(server.waitForClientClose());
  EXPECT_EQ(service.lastFailure(), std::nullopt);
}

}  // namespace
}  // namespace koravo::test
