/*
 * Sends recordings from the client to a scripted local HTTP server and checks both sides: the
 * bytes the server received and the text or exception the caller got. Failures come in two types:
 * AvalonFailure for refused input, HTTP statuses and unusable answers, and AvalonTransportError
 * for a connection that fails, breaks off or times out. The deadline runs on a manual scheduler,
 * so time passes for it just when a test advances it. The server's request list and counters add
 * up over a test, which is why loops compare with values taken beforehand.
 */
#include "app/speech/avalon_transcription.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

#include "app/support/guarded_reply.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/scripted_http_server.h"

namespace koravo::test {
namespace {

class AvalonTranscriptionTest : public testing::Test {
 protected:
  // The client is local, so the task is awaited to its end before the client is destroyed.
  // Exceptions from the call pass through to the test.
  std::string transcribe(QByteArray audio, std::string locale = "ja_JP", QString key = "sk-test") {
    AvalonTranscription client(server.endpoint(), scheduler);
    return awaitTask(client.transcribe(std::move(audio), std::move(locale), std::move(key)));
  }
  // The failure a call ends with.
  template <typename Error>
  std::optional<Error> failure(QCoro::Task<std::string> task) {
    // Catches the one type asked for. A success gives nullopt, while an exception of another type
    // escapes and fails the test, so the two failure types cannot be mistaken for each other.
    try {
      awaitTask(std::move(task));
    } catch (const Error& error) {
      return error;
    }
    return std::nullopt;
  }

  ManualScheduler scheduler;
  ScriptedHttpServer server;
  // The lengths are given explicitly because the bytes contain zeros, at which a plain string
  // literal would end. The tail holds CRLF and two hyphens, the signs multipart framing is made
  // of, to show that the audio is copied unaltered.
  const QByteArray wav = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray("\x00\x01\xff\r\n--", 7);
};

TEST_F(AvalonTranscriptionTest, uploadsTheExactMultipartBodyAndHeaders) {
  // The backslash and n in the raw string are a JSON escape, so the decoded text has leading
  // spaces and a trailing newline, which the client must trim.
  server.answer(200, R"({"text":"  こんにちは\n"})");
  EXPECT_EQ(transcribe(wav), "こんにちは");
  ASSERT_EQ(server.requests().size(), 1U);
  const ParsedRequest request = ParsedRequest::from(server.requests()[0]);
  EXPECT_EQ(request.requestLine, "POST /v1/audio/transcriptions HTTP/1.1");

  EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
  const QByteArray contentType = request.header("Content-Type");
  static const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary=Koravo-"));
  const QByteArray boundary = contentType.mid(QByteArray("multipart/form-data; boundary=").size());
  // Skips the seven characters of the prefix "Koravo-"; what follows must be an upper-case UUID.
  EXPECT_TRUE(uuid.match(QString::fromLatin1(boundary.mid(7))).hasMatch());
  const QByteArray idempotencyKey = request.header("Idempotency-Key");
  // 32 hexadecimal digits and 4 hyphens make 36 characters, so the key is a bare UUID without
  // braces.
  EXPECT_EQ(idempotencyKey.size(), 36);
  EXPECT_TRUE(uuid.match(QString::fromLatin1(idempotencyKey)).hasMatch());
  EXPECT_LT(request.position("Authorization"), request.position("Content-Type"));
  EXPECT_LT(request.position("Content-Type"), request.position("Idempotency-Key"));

  // The whole body is compared byte for byte: three parts in a fixed order, the locale ja_JP
  // shortened to ja, a CRLF after each part's content, and a closing delimiter with two extra
  // hyphens.
  const QByteArray expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\navalon-v1.5\r\n" +
                              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nja\r\n" +
                              "--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                              "Content-Type: audio/wav\r\n\r\n" +
                              wav + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(request.body, expected);
  // The announced length covers the complete multipart body, framing included, not just the audio.
  EXPECT_EQ(request.header("Content-Length"), QByteArray::number(expected.size()));
}

TEST_F(AvalonTranscriptionTest, eachStatusAndBodyGivesItsResult) {
  struct Case {
    int status;
    QByteArray body;
    std::optional<std::string> text;
    std::optional<AvalonFailure::Code> failure;
    std::string failureText;
  };
  using Code = AvalonFailure::Code;
  // A status of 201 is a success like 200, unknown fields are ignored and an empty transcript is a
  // valid result. On an error status the body is not used, even if it holds a text, and 504 has
  // its own code because the work may still go on at the service.
  const std::vector<Case> cases = {
      {200, R"({"text":"hello"})", "hello", std::nullopt, ""},
      {200, R"({"text":""})", "", std::nullopt, ""},
      {201, R"({"text":" x ","extra":1})", "x", std::nullopt, ""},
      {200, "<html>not json</html>", std::nullopt, Code::invalidResponse, "Avalonからの応答を読み取れませんでした"},
      {200, R"({"text":null})", std::nullopt, Code::invalidResponse, "Avalonからの応答を読み取れませんでした"},
      {401, R"({"error":"bad key"})", std::nullopt, Code::http, "Avalonへの接続に失敗しました（HTTP 401）"},
      {429, "", std::nullopt, Code::http, "Avalonへの接続に失敗しました（HTTP 429）"},
      {500, R"({"text":"ignored"})", std::nullopt, Code::http, "Avalonへの接続に失敗しました（HTTP 500）"},
      {504, "", std::nullopt, Code::timedOut, "Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server.answer(c.status, c.body);
    try {
      // If a call succeeds where a failure is due, its text is compared with the placeholder and
      // the case fails.
      EXPECT_EQ(transcribe(wav, "en_US"), c.text.value_or("<failure expected>"));
    } catch (const AvalonFailure& failure) {
      // A failure where text was expected is caught here too, since c.failure is then nullopt and
      // equals no code.
      EXPECT_EQ(failure.code(), c.failure);
      EXPECT_EQ(failure.description(), c.failureText);
    }
  }
  // One request for each case: the client does not retry by itself, not even after 429, 500 or
  // 504.
  EXPECT_EQ(server.requests().size(), cases.size());
}

TEST_F(AvalonTranscriptionTest, refusedInputSendsNothing) {
  struct Case {
    QByteArray audio;
    QString key;
    AvalonFailure::Code failure;
  };
  // A key of nothing but white space counts as missing. The second case lacks both key and audio
  // and reports the key, so the key is checked first.
  const std::vector<Case> cases = {
      {wav, " \n ", AvalonFailure::Code::missingKey},
      {QByteArray(), " ", AvalonFailure::Code::missingKey},
      {QByteArray(), "sk-test", AvalonFailure::Code::emptyAudio},
  };
  for (const auto& c : cases) {
    try {
      transcribe(c.audio, "ja_JP", c.key);
      ADD_FAILURE() << "request was made";
    } catch (const AvalonFailure& failure) {
      EXPECT_EQ(failure.code(), c.failure);
    }
  }
  // The checks must come before any network use, so the server has seen no request at all.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AvalonTranscriptionTest, everyCallHasItsOwnBoundaryAndIdempotencyKey) {
  // No answer is scripted, so both calls rely on the server's default reply being a readable
  // transcript.
  transcribe(wav);
  transcribe(wav);
  ASSERT_EQ(server.requests().size(), 2U);
  const ParsedRequest first = ParsedRequest::from(server.requests()[0]);
  const ParsedRequest second = ParsedRequest::from(server.requests()[1]);
  EXPECT_NE(first.header("Content-Type"), second.header("Content-Type"));
  EXPECT_NE(first.header("Idempotency-Key"), second.header("Idempotency-Key"));
  // The last 36 characters of the content type are the boundary's UUID. The idempotency key must
  // be a separate one, not the same value used twice.
  EXPECT_NE(first.header("Idempotency-Key"), first.header("Content-Type").right(36));
}

TEST_F(AvalonTranscriptionTest, languageFollowsTheLocale) {
  // Underscore and hyphen both end the language part, and an empty locale leaves the choice to the
  // service as auto.
  for (const auto& [locale, language] : std::vector<std::pair<std::string, QByteArray>>{{"ja_JP", "ja"}, {"en-US", "en"}, {"", "auto"}}) {
    SCOPED_TRACE(locale);
    transcribe(wav, locale);
    const QByteArray body = ParsedRequest::from(server.requests().back()).body;
    // The CRLF on both sides makes the match exact: a value of en-US would not pass for en.
    EXPECT_TRUE(body.contains("name=\"language\"\r\n\r\n" + language + "\r\n"));
  }
}

TEST_F(AvalonTranscriptionTest, noConnectionIsUnreachableInTheProjectsWordsWithTheTransportsDetailLogged) {
  // The address is read while the server still listens; once it is closed, connecting to that port
  // is refused.
  const QUrl endpoint = server.endpoint();
  server.close();
  std::vector<std::string> lines;
  AvalonTranscription client(endpoint, scheduler, [&lines](const std::string& line) { lines.push_back(line); });
  const auto error = failure<AvalonTransportError>(client.transcribe(wav, "ja_JP", "sk-test"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), TransportFailure::unreachable);
  EXPECT_EQ(error->error(), QNetworkReply::ConnectionRefusedError);
  EXPECT_STREQ(error->what(), "Avalonに接続できず、音声を送れませんでした");
  EXPECT_EQ(error->description(DisplayLanguage::English), "Could not reach Avalon; the audio was not sent");
  // The exception's message is in words for the user, while the transport's own detail goes to the
  // log line along with the kind.
  EXPECT_EQ(lines, std::vector<std::string>{"[Avalon] アップロード失敗 kind=unreachable: " + error->detail()});
  EXPECT_NE(error->detail().find("refused"), std::string::npos) << error->detail();
}

TEST_F(AvalonTranscriptionTest, aRedirectIsTheCallsFailureAndNothingReachesTheOtherHost) {
  // This second server would answer with a valid transcript, so a client that followed the
  // redirect would succeed and be noticed.
  ScriptedHttpServer elsewhere(R"({"text":"taken"})");
  // 307 and 308 are covered as well because they ask for the POST to be repeated with its body,
  // which would carry the recording along.
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    server.answer(status, "", {{"Location", elsewhere.endpoint().toEncoded()}});
    AvalonTranscription client(server.endpoint(), scheduler);
    const auto error = failure<AvalonFailure>(client.transcribe(wav, "ja_JP", "sk-test"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AvalonFailure::Code::http);
    EXPECT_EQ(error->description(), "Avalonへの接続に失敗しました（HTTP " + std::to_string(status) + "）");
    // The deadline's timer must be cancelled when the call ends, whatever the outcome, or it would
    // fire for a finished upload.
    EXPECT_EQ(scheduler.pendingCount(), 0U) << "the deadline outlived the call";
  }
  EXPECT_EQ(server.requests().size(), 5U);
  EXPECT_TRUE(elsewhere.requests().empty()) << "the key or the recording went to another host";
}

TEST_F(AvalonTranscriptionTest, aReplyPastTheCapIsAbortedAndUnreadable) {
  using Behaviour = ScriptedHttpServer::Behaviour;
  const qsizetype cap = GuardedReply::kMaxBodyBytes;
  // The JSON around the text takes 11 bytes, 9 before it and 2 after, so cap - 11 letters make a
  // body of exactly the cap.
  const QByteArray atCap = R"({"text":")" + QByteArray(cap - 11, 'a') + R"("})";
  ASSERT_EQ(atCap.size(), cap);
  server.answer(200, atCap);
  EXPECT_EQ(transcribe(wav).size(), static_cast<size_t>(cap - 11)) << "a body of exactly the cap is read";

  struct Case {
    const char* name;
    ScriptedHttpServer::Reply reply;
    bool endless;
  };
  // The first reply is complete and still valid JSON with its trailing space, so size alone makes
  // it fail. The others have no end the client could wait for, with the size announced, left open
  // or split into chunks.
  const Case cases[] = {
      {"one byte past the cap", {Behaviour::answer, 200, atCap + " ", {}}, false},
      {"600 MB announced", {Behaviour::drip, 200, R"({"text":")", {{"Content-Length", "600000000"}}}, true},
      {"a body without a length that never ends", {Behaviour::flood, 200, "a", {}}, true},
      {"600 MiB in chunks", {Behaviour::chunked, 200, R"({"text":")", {}, {}, 600 * 16}, true},
      {"chunks without end", {Behaviour::chunked, 200, "a", {}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counters run on across cases, so each case measures its own difference from here.
    const int closedBefore = server.closedUnanswered();
    const qint64 sentBefore = server.bytesSent();
    server.script({c.reply});
    AvalonTranscription client(server.endpoint(), scheduler);
    const auto error = failure<AvalonFailure>(client.transcribe(wav, "ja_JP", "sk-test"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AvalonFailure::Code::invalidResponse);
    if (c.endless) {
      // For an endless reply, a closed connection is the proof that the client aborted; the close
      // reaches the server through the event loop, hence the wait.
      EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedUnanswered() > closedBefore; }, 5000))
          << "the reply was left running";
    }
    // Bounds what the server could get rid of. Failing with the right code is not enough if the
    // client kept taking in data meanwhile.
    EXPECT_LE(server.bytesSent() - sentBefore, takenInAtMost(cap)) << "the client read on past the cap";
  }
}

// Each reply starts well and carries a transcript, but its framing breaks: no reply of these is an answer.
TEST_F(AvalonTranscriptionTest, aReplyWhoseFramingBreaksFailsWhateverItsStatus) {
  using Behaviour = ScriptedHttpServer::Behaviour;
  const QByteArray text = R"({"text":"hello"})";
  const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The text has 16 bytes, so the chunk begins with its size in hexadecimal, 10, and ends with a
  // CRLF.
  const QByteArray chunk = QByteArray::number(text.size(), 16) + "\r\n" + text + "\r\n";
  struct Case {
    const char* name;
    ScriptedHttpServer::Reply reply;
    QNetworkReply::NetworkError error;
  };
  // Connections that end early give RemoteHostClosedError: 83 of 183 bytes, or 16 of the 64 that
  // hexadecimal 40 announces. Malformed framing gives ProtocolFailure, even for "+16", whose
  // number is right. The 504 cut short is a broken connection and not the time-out that a complete
  // 504 reports.
  const Case cases[] = {
      {"183 bytes announced, 83 sent",
       {Behaviour::raw, 0, "HTTP/1.1 200 OK\r\nContent-Length: 183\r\n\r\n" + text.leftJustified(83, ' '), {}},
       QNetworkReply::RemoteHostClosedError},
      {"a 504 cut short", {Behaviour::raw, 0, "HTTP/1.1 504 Gateway Timeout\r\nContent-Length: 50\r\n\r\n{}", {}},
       QNetworkReply::RemoteHostClosedError},
      {"the end inside a chunk", {Behaviour::raw, 0, chunked + "40\r\n" + text, {}}, QNetworkReply::RemoteHostClosedError},
      {"no last chunk", {Behaviour::raw, 0, chunked + chunk, {}}, QNetworkReply::RemoteHostClosedError},
      {"a bad chunk after a good one", {Behaviour::raw, 0, chunked + chunk + "zz\r\n", {}}, QNetworkReply::ProtocolFailure},
      {"a chunk without its CRLF", {Behaviour::raw, 0, chunked + chunk.chopped(2) + "0\r\n\r\n", {}}, QNetworkReply::ProtocolFailure},
      {"a signed length", {Behaviour::raw, 0, "HTTP/1.1 200 OK\r\nContent-Length: +16\r\n\r\n" + text, {}},
       QNetworkReply::ProtocolFailure},
      {"endless trailers",
       {Behaviour::raw, 0, chunked + chunk + "0\r\n", {}, "X-Pad: " + QByteArray(1000, 'a') + "\r\n", 0},
       QNetworkReply::ProtocolFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int closedBefore = server.closedUnanswered();
    server.script({c.reply});
    AvalonTranscription client(server.endpoint(), scheduler);
    const auto error = failure<AvalonTransportError>(client.transcribe(wav, "ja_JP", "sk-test"));
    ASSERT_TRUE(error) << "taken for a transcript";
    EXPECT_EQ(error->error(), c.error);
    // Both network errors map to the same kind, so callers need not tell a lost connection from
    // bad framing.
    EXPECT_EQ(error->kind(), TransportFailure::brokenOff);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedUnanswered() > closedBefore; }, 5000)) << "left running";
    EXPECT_EQ(scheduler.pendingCount(), 0U) << "the deadline outlived the call";
  }
}

TEST_F(AvalonTranscriptionTest, theUploadEndsTwoHundredTwentySecondsAfterItsStartHoweverTheServerDrips) {
  // The reply has 211 bytes and the loop below sends far fewer, so it is still incomplete when the
  // deadline comes.
  server.script({{ScriptedHttpServer::Behaviour::drip, 200, R"({"text":")" + QByteArray(200, 's') + R"("})", {}}});
  AvalonTranscription client(server.endpoint(), scheduler);
  auto task = client.transcribe(wav, "ja_JP", "sk-test");
  // The upload must have started, with its deadline armed, before the manual clock moves; time
  // advanced earlier would not count towards it.
  ASSERT_TRUE(server.waitForRequests(1));
  // A byte every five seconds: never silent long enough for a time-out that counts silence.
  for (int second = 5; second < 220; second += 5) {
    scheduler.advance(std::chrono::seconds(5));
    server.drip();
    QCoreApplication::processEvents();
  }
  // The loop stops at 215 seconds, so this brings the clock to 219.999, one millisecond short of
  // the deadline, and the connection must still be open.
  scheduler.advance(std::chrono::milliseconds(4'999));
  QCoreApplication::processEvents();
  EXPECT_EQ(server.closedUnanswered(), 0);
  scheduler.advance(std::chrono::milliseconds(1));
  // The task can only be moved, not copied. Awaiting it now delivers the time-out that the last
  // millisecond set off.
  const auto error = failure<AvalonTransportError>(std::move(task));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error(), QNetworkReply::TimeoutError);
  EXPECT_EQ(error->kind(), TransportFailure::timedOut);
  EXPECT_TRUE(server.waitForClientClose()) << "the upload was left running";
}

TEST(AvalonEndpoint, defaultEndpointIsHttpsWithTheFixedPath) {
  // The other tests pass in the local server's address, so the built-in one is checked here
  // without sending anything.
  const QUrl endpoint = AvalonTranscription::defaultEndpoint();
  EXPECT_EQ(endpoint.scheme(), "https");
  EXPECT_EQ(endpoint.path(), "/v1/audio/transcriptions");
}

}  // namespace
}  // namespace koravo::test
