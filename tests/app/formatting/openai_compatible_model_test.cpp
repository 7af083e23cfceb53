/*
 * Runs the API client against a local server over real sockets and checks both sides: the bytes
 * sent, and the result or error made of each reply. Time comes from a manual scheduler, so the
 * fifteen-second deadline moves only through advance(), while network traffic needs the event
 * loop, which the waiting helpers turn. A typical test scripts the server, starts a call, moves
 * time if needed, then compares the error, the server's counters and the log. What the client
 * learns about a model outlives the client object, so tests that teach it something use model
 * names of their own.
 */
#include "app/formatting/openai_compatible_model.h"

#include "KoravoCore/llm/model_call_error.h"
#include "app/support/guarded_reply.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo::test {
namespace {

using Code = ModelCallError::Code;
using Behaviour = LoopbackChatServer::Behaviour;
using Message = ChatCompletionRequest::Message;

struct Plan {
  std::string title;
  double steps = 0;
  static std::string generableName() { return "Plan"; }
  static JSONValue generationSchema() {
    // The "title" notes and "x-order" are there to be stripped: the strict-request test expects
    // them gone from the schema sent, while the property that happens to be called title stays.
    return JSONValue::parse(R"({"title":"Plan","type":"object","x-order":["title","steps"],
      "properties":{"title":{"type":"string","title":"Title"},"steps":{"type":"number"}},"required":["title","steps"]})");
  }
  static std::optional<Plan> fromGeneratedContent(const JSONValue& content) {
    const JSONValue* title = content.member("title");
    const JSONValue* steps = content.member("steps");
    // Both members are required with the right type; an object with only a title gives no Plan.
    if (!title || !title->stringValue() || !steps || !steps->numberValue()) return std::nullopt;
    return Plan{*title->stringValue(), *steps->numberValue()};
  }
};

class OpenAICompatibleModelTest : public testing::Test {
 protected:
  // The address is read from the server at the time of the call, so the server must still be
  // listening.
  APIConfiguration custom(std::string model = "local-model") const {
    return APIConfiguration{APIProvider::custom, std::move(model), server.baseURL()};
  }
  // The client logs into the fixture's logLines, so it must not outlive the fixture.
  std::unique_ptr<OpenAICompatibleModel> client(APIConfiguration configuration,
                                                std::optional<std::string> key = std::string("sk-test")) {
    return std::make_unique<OpenAICompatibleModel>(std::move(configuration), std::move(key), scheduler,
                                                   [this](std::string_view line) { logLines.emplace_back(line); });
  }
  // The error a call ends with, or none when it succeeded.
  template <typename T>
  std::optional<ModelCallError> failure(QCoro::Task<T> task) {
    // Only ModelCallError is turned into a value. Anything else, such as a cancellation, passes
    // through, so those tests use EXPECT_THROW instead.
    try {
      awaitTask(std::move(task));
      return std::nullopt;
    } catch (const ModelCallError& error) {
      return error;
    }
  }
  std::string respond(std::optional<std::string> key = std::string("sk-test")) {
    // The temporary client lives until the end of the full expression, which is after awaitTask
    // has finished. A test that keeps a task across several statements must hold the client in a
    // variable, or the task would run on a destroyed object.
    return awaitTask(client(custom(), std::move(key))->respond("instructions", "prompt"));
  }

  ManualScheduler scheduler;
  LoopbackChatServer server;
  std::vector<std::string> logLines;
};

TEST_F(OpenAICompatibleModelTest, SendsTheExactRequestAndReturnsTheBody) {
  const QByteArray answer = LoopbackChatServer::answerBody(R"("整えた文")");
  server.answer(200, answer);
  // Both values carry stray white space on purpose; the body must say "local/model" and the header
  // "Bearer sk-test".
  auto model = client(custom(" local/model "), std::string(" sk-test \n"));
  const std::string body = awaitTask(model->send(
      {{"system", "指示 / rules"}, {"user", "例"}, {"assistant", "例。"}, {"user", "<transcription>\nえっと\n</transcription>"}},
      0.3, std::nullopt));
  // send() hands back the whole response body untouched, whereas respond() returns only the
  // message's content.
  EXPECT_EQ(body, answer.toStdString());

  ASSERT_EQ(server.requests().size(), 1U);
  const auto request = ParsedRequest::from(server.requests()[0]);
  EXPECT_EQ(request.requestLine, "POST /v1/chat/completions HTTP/1.1");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
  EXPECT_FALSE(request.has("X-Title"));
  // Compared byte for byte, so the keys stand in alphabetical order and the Japanese text is
  // unescaped. In these raw literals \n is a backslash and an n, the JSON escape for the line
  // breaks in the prompt.
  const QByteArray expected =
      R"({"messages":[{"content":"指示 / rules","role":"system"},{"content":"例","role":"user"},)"
      R"({"content":"例。","role":"assistant"},{"content":"<transcription>\nえっと\n</transcription>","role":"user"}],)"
      R"("model":"local/model","temperature":0.3})";
  EXPECT_EQ(request.body, expected);
  // Content-Length counts UTF-8 bytes, not characters, which differ here because of the Japanese
  // text.
  EXPECT_EQ(request.header("Content-Length"), QByteArray::number(expected.size()));
  EXPECT_TRUE(logLines.empty());
}

TEST_F(OpenAICompatibleModelTest, HeadersFollowTheProviderAndTheKey) {
  const QUrl url("https://llm.example/v1/chat/completions");
  struct Case {
    APIProvider provider;
    std::optional<std::string> key;
    QByteArray authorization;
    bool title;
  };
  const Case cases[] = {
      {APIProvider::openRouter, "sk-or-1", "Bearer sk-or-1", true},
      {APIProvider::openAI, " sk-1 ", "Bearer sk-1", false},
      {APIProvider::custom, std::nullopt, {}, false},
      {APIProvider::custom, " \n", {}, false},
  };
  for (const auto& c : cases) {
    // The request is only built, never sent, so the host need not exist.
    const auto request = client(APIConfiguration{c.provider, "m", "https://llm.example/v1"}, c.key)->makeRequest(url);
    EXPECT_EQ(request.rawHeader("Authorization"), c.authorization);
    // rawHeader() is empty for an absent header and for an empty one alike. This makes sure a
    // missing or blank key leaves the header out altogether.
    EXPECT_EQ(request.hasRawHeader("Authorization"), !c.authorization.isEmpty());
    EXPECT_EQ(request.rawHeader("X-Title"), c.title ? QByteArray("Koravo Voice") : QByteArray());
    EXPECT_EQ(request.rawHeader("Content-Type"), "application/json");
    // Qt 6 follows redirects by default; with the manual policy a redirect comes back as an
    // ordinary reply that the client can refuse.
    EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(), QNetworkRequest::ManualRedirectPolicy);
  }

  // The same rule checked on the wire: a call without a key still succeeds and carries no
  // Authorization header.
  server.answer(200, LoopbackChatServer::answerBody(R"("ok")"));
  EXPECT_EQ(respond(std::nullopt), "ok");
  EXPECT_FALSE(ParsedRequest::from(server.requests().back()).has("Authorization"));
}

TEST_F(OpenAICompatibleModelTest, EveryFailureFromRealStatusesAndBodies) {
  const QByteArray badKey = R"({"error":{"message":"Incorrect API key","type":"invalid_request_error","code":"invalid_api_key"}})";
  // This body and the next both arrive with status 429. Only their contents separate an exhausted
  // quota, which becomes insufficientCredit, from a passing rate limit.
  const QByteArray quota = R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota","code":null}})";
  const QByteArray slow = R"({"error":{"message":"Rate limit reached","type":"requests","code":"rate_limit_exceeded"}})";
  struct Case {
    const char* name;
    LoopbackChatServer::Reply reply;
    ModelCallError expected;
    std::string logLine;  // "" when the failure is not an HTTP status
  };
  // The log line gives the status, type and code, with "-" for a field that is absent, null or
  // unreadable: the quota body has "code":null and logs code=-. The server's message text is not
  // logged.
  const Case cases[] = {
      {"401", {Behaviour::answer, 401, badKey, {}}, ModelCallError(Code::unauthorized),
       "[API] 失敗 status=401 type=invalid_request_error code=invalid_api_key"},
      {"404", {Behaviour::answer, 404, R"({"error":{"message":"The model `x` does not exist"}})", {}},
       ModelCallError(Code::modelNotFound), "[API] 失敗 status=404 type=- code=-"},
      {"429 with Retry-After", {Behaviour::answer, 429, slow, {{"Retry-After", "20"}}}, ModelCallError(Code::rateLimited),
       "[API] 失敗 status=429 type=requests code=rate_limit_exceeded"},
      {"429 without Retry-After", {Behaviour::answer, 429, "", {}}, ModelCallError(Code::rateLimited),
       "[API] 失敗 status=429 type=- code=-"},
      {"429 quota", {Behaviour::answer, 429, quota, {}}, ModelCallError(Code::insufficientCredit),
       "[API] 失敗 status=429 type=insufficient_quota code=-"},
      {"500", {Behaviour::answer, 500, R"({"error":{"message":"boom","type":"server_error"}})", {}},
       ModelCallError::server(500), "[API] 失敗 status=500 type=server_error code=-"},
      {"503 not JSON", {Behaviour::answer, 503, "<html>Service Unavailable</html>", {}}, ModelCallError::server(503),
       "[API] 失敗 status=503 type=- code=-"},
      {"redirect not followed", {Behaviour::answer, 307, "", {{"Location", "http://127.0.0.1:9/steal"}}},
       ModelCallError(Code::rejected), "[API] 失敗 status=307 type=- code=-"},
      {"200 not JSON", {Behaviour::answer, 200, "<html>proxy login</html>", {}}, ModelCallError(Code::invalidResponse), ""},
      {"200 JSON cut short", {Behaviour::answer, 200, R"({"choices":[{"message":{"content":"par)", {}},
       ModelCallError(Code::invalidResponse), ""},
      {"200 refusal", {Behaviour::answer, 200, R"({"choices":[{"message":{"content":null,"refusal":"No."}}]})", {}},
       ModelCallError(Code::refused), ""},
      {"200 cut at the length limit",
       {Behaviour::answer, 200, R"({"choices":[{"finish_reason":"length","message":{"content":"abc"}}]})", {}},
       ModelCallError(Code::truncated), ""},
      {"body shorter than announced", {Behaviour::truncate, 200, LoopbackChatServer::answerBody(R"("ok")"), {}},
       ModelCallError(Code::invalidResponse), ""},
      {"connection reset", {Behaviour::reset, 0, {}, {}}, ModelCallError(Code::network), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and the server's request list both run on through the loop, so the log is emptied
    // and the requests are counted from a starting value.
    logLines.clear();
    const auto before = server.requests().size();
    server.script({c.reply});
    EXPECT_EQ(failure(client(custom())->respond("i", "p")), c.expected);
    EXPECT_EQ(server.requests().size(), before + 1) << "no failure here is retried, not even a reset";
    // Compared as a whole list: an HTTP error status logs exactly one line, and a failure without
    // such a status logs none.
    EXPECT_EQ(logLines, c.logLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logLine});
    for (const auto& line : logLines) EXPECT_EQ(line.find("sk-test"), std::string::npos);
  }
}

TEST_F(OpenAICompatibleModelTest, NoServerListeningIsANetworkFailure) {
  // Taken before close(), while the server still knows its port; the call then goes to a port
  // where nobody listens.
  const auto configuration = custom();
  server.close();
  EXPECT_EQ(failure(client(configuration)->respond("i", "p")), ModelCallError(Code::network));
}

TEST_F(OpenAICompatibleModelTest, AConfigurationThatCannotBeCalledSendsNothing) {
  // No model name, plain http to a host that is not this machine, and no address. Plain http as
  // such is not the obstacle, since custom() uses it on 127.0.0.1.
  for (const auto& configuration : {custom(""), APIConfiguration{APIProvider::custom, "m", "http://llm.example/v1"},
                                    APIConfiguration{APIProvider::custom, "m", ""}}) {
    EXPECT_EQ(failure(client(configuration)->respond("i", "p")), ModelCallError(Code::invalidConfiguration));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OpenAICompatibleModelTest, NoAnswerWithinFifteenSecondsOfInjectedTimeIsATimeOut) {
  server.script({{Behaviour::hold, 0, {}, {}}});
  auto model = client(custom());
  auto task = model->respond("i", "p");
  // The request must have arrived before time moves, so that the call is known to be waiting for
  // its answer.
  ASSERT_TRUE(server.waitForRequests(1));
  scheduler.advance(std::chrono::milliseconds(14'999));
  // Lets a premature abort reach the server, so the check at 14,999 ms would notice it.
  QCoreApplication::processEvents();
  EXPECT_EQ(server.closedUnanswered(), 0);
  scheduler.advance(std::chrono::milliseconds(1));
  const auto error = failure(std::move(task));
  EXPECT_EQ(error, ModelCallError::timeout(15));
  EXPECT_EQ(error->description(DisplayLanguage::Japanese), "API の返事が 15 秒以内に来ませんでした");
  EXPECT_TRUE(server.waitForClientClose()) << "the request was left running";
}

TEST_F(OpenAICompatibleModelTest, ARedirectOfAnyKindIsRefusedAndNothingReachesTheOtherHost) {
  // A second live server: had the client followed the redirect, the request would have been
  // recorded here.
  LoopbackChatServer elsewhere;
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    logLines.clear();
    server.answer(status, "", {{"Location", elsewhere.url("/v1/chat/completions").toEncoded()}});
    EXPECT_EQ(failure(client(custom())->respond("i", "p")), ModelCallError(Code::rejected));
    EXPECT_EQ(logLines, std::vector<std::string>{"[API] 失敗 status=" + std::to_string(status) + " type=- code=-"});
  }
  // Five statuses, one request each, so a refused redirect is not tried again either.
  EXPECT_EQ(server.requests().size(), 5U);
  EXPECT_TRUE(elsewhere.requests().empty()) << "the key or the prompt went to another host";
}

TEST_F(OpenAICompatibleModelTest, AReplyPastTheCapIsAbortedAsAnInvalidResponse) {
  const qsizetype cap = GuardedReply::kMaxBodyBytes;
  // The text alone fills the cap, so its two quotes and the JSON around it push the body over. The
  // error body below passes the cap by a single byte.
  const QByteArray content = "\"" + QByteArray(cap, 'a') + "\"";
  struct Case {
    const char* name;
    LoopbackChatServer::Reply reply;
    // True where the server would go on sending or waiting long past the cap, so that the
    // connection ends only if the client closes it.
    bool endless;
  };
  const Case cases[] = {
      {"an answer past the cap", {Behaviour::answer, 200, LoopbackChatServer::answerBody(content), {}}, false},
      {"an error body past the cap", {Behaviour::answer, 500, QByteArray(cap + 1, ' '), {}}, false},
      {"600 MB announced", {Behaviour::drip, 200, "{", {{"Content-Length", "600000000"}}}, true},
      {"a body without a length that never ends", {Behaviour::flood, 200, "[", {}}, true},
      {"600 MiB in chunks", {Behaviour::chunked, 200, "[", {}, {}, 600 * 16}, true},
      {"chunks without end", {Behaviour::chunked, 200, "[", {}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counters run on through all cases, so each case looks at the difference.
    const int closedBefore = server.closedUnanswered();
    const qint64 sentBefore = server.bytesSent();
    server.script({c.reply});
    EXPECT_EQ(failure(client(custom())->respond("i", "p")), ModelCallError(Code::invalidResponse));
    if (c.endless) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedUnanswered() > closedBefore; }, 5000))
          << "the reply was left running";
    }
    // Closing in the end is not enough: this bounds what the server could send during the case, so
    // a client that swallowed the whole reply before failing would be caught.
    EXPECT_LE(server.bytesSent() - sentBefore, takenInAtMost(cap)) << "the client read on past the cap";
  }
}

TEST_F(OpenAICompatibleModelTest, AHostileHeadIsRefusedAtOnceOrEndsFifteenSecondsAfterTheStart) {
  struct Case {
    const char* name;
    QByteArray start;
    QByteArray piece;
    qint64 times;  // 0: without end
  };
  const Case cases[] = {
      {"a header line without end", "HTTP/1.1 200 OK\r\nX-Pad: ", QByteArray(1024, 'a'), 0},
      {"50,000 headers", "HTTP/1.1 200 OK\r\n", "X-Pad: a\r\n", 50'000},
      {"100 Continue without end", "", "HTTP/1.1 100 Continue\r\n\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // As fast as the client reads: refused by the limits on an answer's head, long before the deadline.
    int closedBefore = server.closedUnanswered();
    server.script({{Behaviour::raw, 0, c.start, {}, c.piece, c.times}});
    EXPECT_EQ(failure(client(custom())->respond("i", "p")), ModelCallError(Code::invalidResponse));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedUnanswered() > closedBefore; }, 5000))
        << "the reply was left running";
    // No timer may stay behind once the call has ended. As no time was advanced, it also shows
    // that the refusal did not come from the deadline.
    EXPECT_EQ(scheduler.pendingCount(), 0U);

    // One piece a second never trips a limit, and the call still ends 15 s after it started.
    closedBefore = server.closedUnanswered();
    server.script({{Behaviour::trickle, 0, c.start, {}, c.piece, 0}});
    const std::size_t requestsBefore = server.requests().size();
    auto model = client(custom());
    auto task = model->respond("i", "p");
    ASSERT_TRUE(server.waitForRequests(requestsBefore + 1));
    // Fourteen passes make 14 s with one more piece sent in each. The 999 ms after the loop lead
    // to 14,999 ms, where the call must still be open, and the last millisecond ends it.
    for (int second = 1; second < 15; ++second) {
      scheduler.advance(std::chrono::seconds(1));
      // Fresh data arrives every second, so a time-out that restarted with each piece would not
      // fire at fifteen seconds.
      server.drip();
      QCoreApplication::processEvents();
    }
    scheduler.advance(std::chrono::milliseconds(999));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.closedUnanswered(), closedBefore);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(failure(std::move(task)), ModelCallError::timeout(15));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedUnanswered() > closedBefore; }, 5000))
        << "the request was left running";
  }
}

TEST_F(OpenAICompatibleModelTest, ADrippingAnswerStillEndsFifteenSecondsAfterTheStart) {
  // Here the head is sound and the body is a valid answer that merely comes too slowly, so nothing
  // but the deadline can end the call.
  server.script({{Behaviour::drip, 200, LoopbackChatServer::answerBody(R"("slow")"), {}}});
  auto model = client(custom());
  auto task = model->respond("i", "p");
  ASSERT_TRUE(server.waitForRequests(1));
  for (int second = 1; second < 15; ++second) {
    scheduler.advance(std::chrono::seconds(1));
    server.drip();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(server.closedUnanswered(), 0);
  // The fifteenth second: the loop before it covered fourteen, each with a drip().
  scheduler.advance(std::chrono::seconds(1));
  EXPECT_EQ(failure(std::move(task)), ModelCallError::timeout(15));
  EXPECT_TRUE(server.waitForClientClose()) << "the request was left running";
}

// Each reply starts well, but its framing breaks: none is an answer, not even a refusal that would be
// retried, and the server was reached, so the answer is the one that cannot be read.
TEST_F(OpenAICompatibleModelTest, AReplyWhoseFramingBreaksIsAnUnreadableAnswerWhateverItsStatus) {
  // A complete, valid answer, so a client that overlooked the broken framing would return "hello"
  // instead of failing.
  const QByteArray answer = LoopbackChatServer::answerBody(R"("hello")");
  const QByteArray refusal = R"({"error":{"message":"Unsupported parameter: 'temperature'","param":"temperature"}})";
  const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // One well-formed chunk: its size in hexadecimal, a CRLF, the data and a CRLF. The cases below
  // damage or cut exactly this form.
  const QByteArray chunk = QByteArray::number(answer.size(), 16) + "\r\n" + answer + "\r\n";
  const QByteArray announced = "Content-Length: " + QByteArray::number(answer.size() + 100) + "\r\n\r\n";
  struct Case {
    const char* name;
    LoopbackChatServer::Reply reply;
  };
  // The lengths are chosen to exceed what is sent: 500 is more than the refusal has, and the chunk
  // size 400 is hexadecimal for 1,024 bytes, more than the answer has. chopped(2) removes just the
  // CRLF after the chunk's data.
  const Case cases[] = {
      {"100 bytes fewer than announced", {Behaviour::raw, 0, "HTTP/1.1 200 OK\r\n" + announced + answer, {}}},
      {"a refusal cut short",
       {Behaviour::raw, 0, "HTTP/1.1 400 Bad Request\r\nContent-Length: 500\r\n\r\n" + refusal, {}}},
      {"the end inside a chunk", {Behaviour::raw, 0, chunked + "400\r\n" + answer, {}}},
      {"no last chunk", {Behaviour::raw, 0, chunked + chunk, {}}},
      {"a bad chunk after a good one", {Behaviour::raw, 0, chunked + chunk + "zz\r\n", {}}},
      {"a chunk without its CRLF", {Behaviour::raw, 0, chunked + chunk.chopped(2) + "0\r\n\r\n", {}}},
      {"a chunk size with 0x", {Behaviour::raw, 0, chunked + "0x" + chunk + "0\r\n\r\n", {}}},
      {"two lengths in one list", {Behaviour::raw, 0, "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\n" + answer, {}}},
      {"a fold before any field", {Behaviour::raw, 0, "HTTP/1.1 200 OK\r\n Content-Length: 5\r\n\r\n" + answer, {}}},
      {"endless trailers", {Behaviour::raw, 0, chunked + chunk + "0\r\n", {}, "X-Pad: " + QByteArray(1000, 'a') + "\r\n", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int closedBefore = server.closedUnanswered();
    const auto requestsBefore = server.requests().size();
    server.script({c.reply});
    const auto error = failure(client(custom())->respond("i", "p"));
    EXPECT_EQ(error, ModelCallError(Code::invalidResponse));
    if (error) {
      EXPECT_EQ(error->description(DisplayLanguage::English), "Could not read the API's answer");
    }
    // Exactly one new request: the cut-off refusal names the temperature, which in a complete
    // reply would have led to a second try.
    EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "retried";
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedUnanswered() > closedBefore; }, 5000)) << "left running";
    EXPECT_EQ(scheduler.pendingCount(), 0U) << "the time-out outlived the call";
  }
}

// A refusal that comes late leaves its retries only what is left of the call's fifteen seconds.
TEST_F(OpenAICompatibleModelTest, TheFifteenSecondsCoverTheWholeCallRetriesIncluded) {
  constexpr Duration kTimeout = OpenAICompatibleModel::kTimeout;
  // This refusal names one parameter and costs the call one retry. The next names two and costs
  // two, as they are dropped one after the other.
  const QByteArray temperature = R"({"error":{"message":"Unsupported parameter: 'temperature'","type":"invalid_request_error","param":"temperature"}})";
  const QByteArray structured = R"({"error":{"message":"temperature and response_format json_schema are not supported"}})";
  // The refusal's last byte comes at a drip().
  const auto lateRefusal = [](const QByteArray& body) {
    const QByteArray head = "HTTP/1.1 400 Bad Request\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    // All but the last byte goes out at once. The client cannot read the refusal until drip()
    // sends that byte, so the test decides at which second the retry starts.
    return LoopbackChatServer::Reply{Behaviour::trickle, 0, head + body.chopped(1), {}, body.right(1), 0};
  };
  // The seconds count from the start of the call, not from the refusal before: {7, 14} advances by
  // 7 and then by 7 again.
  const auto heldUntilTheDeadline = [&](auto task, const std::vector<int>& refusedAtSecond) {
    // Read before the event loop turns again, so the call's first request is not in it yet. Two
    // refusals therefore end at before + 3 requests.
    const std::size_t before = server.requests().size();
    ASSERT_TRUE(server.waitForRequests(before + 1));
    int elapsed = 0;
    for (std::size_t i = 0; i < refusedAtSecond.size(); ++i) {
      scheduler.advance(std::chrono::seconds(refusedAtSecond[i] - elapsed));
      elapsed = refusedAtSecond[i];
      server.drip();
      ASSERT_TRUE(server.waitForRequests(before + i + 2)) << "no retry after the refusal at " << elapsed << " s";
    }
    // Waits until the refused attempts are gone and one connection is left, so that the checks
    // below speak of the held retry alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openUnanswered() == 1; }, 5000));
    // After a refusal at 14 s this advances 999 ms, to one millisecond before the deadline of the
    // whole call.
    scheduler.advance(std::chrono::seconds(15 - elapsed) - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.openUnanswered(), 1) << "the retry ended before the call's deadline";
    scheduler.advance(std::chrono::milliseconds(1));
    const bool ended = QTest::qWaitFor([&] { return server.openUnanswered() == 0; }, 5000);
    EXPECT_TRUE(ended) << "the retry outlived the call's deadline";
    // Without this push the failure() below would wait for a call that nothing ends, and the test
    // would hang instead of reporting.
    if (!ended) scheduler.advance(kTimeout);  // a retry on a deadline of its own ends only then
    EXPECT_EQ(failure(std::move(task)), ModelCallError::timeout(15));
    EXPECT_EQ(server.requests().size(), before + refusedAtSecond.size() + 1);
    EXPECT_EQ(scheduler.pendingCount(), 0U);
  };

  server.script({lateRefusal(temperature), {Behaviour::hold, 0, {}, {}}});
  // A name no other test uses: the refusal is remembered for the model, and a shared name would
  // change the number of requests elsewhere.
  auto plain = client(custom("late-refusal-model"));
  heldUntilTheDeadline(plain->respond("i", "p"), {14});

  server.script({lateRefusal(structured), lateRefusal(structured), {Behaviour::hold, 0, {}, {}}});
  auto strict = client(custom("late-strict-model"));
  heldUntilTheDeadline(strict->generate<Plan>("sys", "p"), {7, 14});
}

TEST_F(OpenAICompatibleModelTest, ACancelledCallIsAbortedOnTheWire) {
  server.script({{Behaviour::hold, 0, {}, {}}});
  auto model = client(custom());
  CancellationToken cancel;
  auto task = model->respond("i", "p", cancel);
  // Cancelling before the request is out would test only the early exit, which the second half of
  // this test covers.
  ASSERT_TRUE(server.waitForRequests(1));
  cancel.cancel();
  EXPECT_THROW(awaitTask(std::move(task)), CancellationError);
  EXPECT_TRUE(server.waitForClientClose()) << "the server never saw the connection close";
  EXPECT_EQ(scheduler.pendingCount(), 0U) << "the time-out outlived the call";

  CancellationToken already;
  already.cancel();
  // A token cancelled beforehand stops the call before it touches the network, so the request
  // count stays at 1.
  EXPECT_THROW(awaitTask(model->respond("i", "p", already)), CancellationError);
  EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(OpenAICompatibleModelTest, ARefusedTemperatureIsLeftOutAndRemembered) {
  const QByteArray refusal = R"({"error":{"message":"Unsupported parameter: 'temperature'","type":"invalid_request_error","param":"temperature"}})";
  // The second reply is the last in the script, so it also answers the third request further down.
  server.script({{Behaviour::answer, 400, refusal, {}}, {Behaviour::answer, 200, LoopbackChatServer::answerBody(R"("one")"), {}}});
  auto configuration = custom("quirky-model");
  // The client is a temporary and is gone after this line. The next call makes a new one, so the
  // lesson has to be kept outside the client object.
  EXPECT_EQ(awaitTask(client(configuration)->respond("i", "p")), "one");
  ASSERT_EQ(server.requests().size(), 2U);
  EXPECT_TRUE(ParsedRequest::from(server.requests()[0]).body.contains("\"temperature\":0"));
  EXPECT_FALSE(ParsedRequest::from(server.requests()[1]).body.contains("temperature"));
  // Only the refused first attempt is logged; the retry that succeeded adds nothing.
  EXPECT_EQ(logLines, std::vector<std::string>{"[API] 失敗 status=400 type=invalid_request_error code=-"});

  EXPECT_EQ(awaitTask(client(configuration)->respond("i", "p")), "one");
  // Three requests in all: two for the first call and one for the second, which leaves the
  // temperature out from the start.
  ASSERT_EQ(server.requests().size(), 3U);
  EXPECT_FALSE(ParsedRequest::from(server.requests()[2]).body.contains("temperature")) << "the quirk was not cached";
}

TEST_F(OpenAICompatibleModelTest, AStructuredRequestIsTriedThreeTimesAtMost) {
  const QByteArray refusal = R"({"error":{"message":"temperature and response_format json_schema are not supported"}})";
  // The single reply stays in force, so every attempt is refused and only the client's own limit
  // stops it.
  server.answer(400, refusal);
  EXPECT_EQ(failure(client(custom("strict-model"))->generate<Plan>("sys", "p")), ModelCallError(Code::rejected));
  ASSERT_EQ(server.requests().size(), 3U);
  const auto first = JSONValue::parse(ParsedRequest::from(server.requests()[0]).body.toStdString());
  const auto second = JSONValue::parse(ParsedRequest::from(server.requests()[1]).body.toStdString());
  const auto third = JSONValue::parse(ParsedRequest::from(server.requests()[2]).body.toStdString());
  // The attempts shrink step by step: first with temperature and response_format, then without the
  // temperature, last without either.
  EXPECT_NE(first.member("temperature"), nullptr);
  EXPECT_EQ(*first.member("response_format")->member("json_schema"),
            JSONValue::parse(R"({"name":"Plan","strict":true,"schema":{"type":"object","required":["title","steps"],
              "properties":{"title":{"type":"string"},"steps":{"type":"number"}}}})"));
  EXPECT_EQ(second.member("temperature"), nullptr);
  EXPECT_NE(second.member("response_format"), nullptr);
  EXPECT_EQ(third.member("temperature"), nullptr);
  EXPECT_EQ(third.member("response_format"), nullptr);
  // Once response_format is gone, the system message has to ask for the form of the reply itself:
  // the caller's instructions stay in front and the request follows after a blank line.
  EXPECT_TRUE(third.member("messages")->element(0)->member("content")->stringValue()->starts_with("sys\n\n返事は"));
  EXPECT_EQ(logLines.size(), 3U);
}

TEST_F(OpenAICompatibleModelTest, GenerateReadsTheObjectInsideTheAnswer) {
  // The object sits inside ordinary prose, so the client must cut it out of the text before
  // parsing.
  server.answer(200, LoopbackChatServer::answerBody(R"("Here it is: {\"title\":\"Ship\",\"steps\":3} — done")"));
  const Plan plan = awaitTask(client(custom())->generate<Plan>("sys", "p"));
  EXPECT_EQ(plan.title, "Ship");
  EXPECT_EQ(plan.steps, 3);

  // Here an object is found but lacks steps, so Plan rejects it. The log names the type that could
  // not be read.
  server.answer(200, LoopbackChatServer::answerBody(R"("{\"title\":\"Ship\"}")"));
  EXPECT_EQ(failure(client(custom())->generate<Plan>("sys", "p")), ModelCallError(Code::invalidResponse));
  EXPECT_EQ(logLines, std::vector<std::string>{"[API] 型に読めなかった（Plan）"});

  logLines.clear();
  // The caller gets the same error when there is no object, but nothing is logged, so the log line
  // means that an object was found and did not fit.
  server.answer(200, LoopbackChatServer::answerBody(R"("no object at all")"));
  EXPECT_EQ(failure(client(custom())->generate<Plan>("sys", "p")), ModelCallError(Code::invalidResponse));
  EXPECT_TRUE(logLines.empty());
}

}  // namespace
}  // namespace koravo::test
