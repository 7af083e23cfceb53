/*
 * Posts small JSON bodies through BoundedHttpReply to a scripted server and checks what comes out:
 * the request as sent, bodies under different framings, the error for broken or cut-off answers,
 * the limits on the head, and abort. A test first scripts the server, then calls post(), which
 * gathers the body while events run and returns an Outcome. The table tests go through answer(),
 * which scripts raw bytes and posts in one step.
 */
#include "app/support/bounded_http_reply.h"

#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace koravo::test {
namespace {

using Behaviour = ScriptedHttpServer::Behaviour;

// 4194304 bytes. The largest body here, 40 * 65536 = 2621440 bytes, stays below it, so no case
// depends on what happens at the cap.
constexpr qint64 kCap = 4 * 1024 * 1024;

// The status stays 0 when the reply carries no status attribute, because toInt() on an empty
// QVariant gives 0.
struct Outcome {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  int status = 0;
  QByteArray body;
};

class BoundedHttpReplyTest : public testing::Test {
 protected:
  // Posts to the server, reading the body as it is announced, and waits for the end.
  Outcome post(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer sk-test");
    request.setRawHeader("Content-Type", "application/json");
    const std::unique_ptr<BoundedHttpReply> reply(new BoundedHttpReply(request, "{\"q\":1}", kCap));
    Outcome out;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] { out.body += reply->readAll(); });
    // Holds for a refused scheme as well: an error found at once must still be reported later, or
    // a caller connecting after construction would miss finished().
    EXPECT_FALSE(reply->isFinished()) << "finished before anyone could listen";
    // Waiting this way keeps the event loop running, so the readyRead handler can run meanwhile.
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    // Takes whatever was not yet read when the reply finished. Nothing is counted twice, since
    // readAll() removes what it returns.
    out.body += reply->readAll();
    out.error = reply->error();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return out;
  }
  Outcome answer(const QByteArray& raw) {
    // The status line is part of the raw bytes, so the status slot is just 0. Each call sets a new
    // script, which lets a loop over cases share one server.
    server.script({{Behaviour::raw, 0, raw, {}}});
    return post(server.endpoint());
  }

  ScriptedHttpServer server;
};

TEST_F(BoundedHttpReplyTest, SendsOnePostWithItsHeadersInOrderAndClosesTheConnection) {
  server.answer(200, "{}");
  // The escaped space must reach the request line as %20; decoded, it would split the target in
  // two.
  const Outcome outcome = post(server.url("/v1/x?a=b%20c"));
  EXPECT_EQ(outcome.body, "{}");
  ASSERT_EQ(server.requests().size(), 1U);
  const ParsedRequest request = ParsedRequest::from(server.requests()[0]);
  EXPECT_EQ(request.requestLine, "POST /v1/x?a=b%20c HTTP/1.1");
  EXPECT_EQ(request.header("Host"), "127.0.0.1:" + QByteArray::number(server.url("/").port()));
  EXPECT_LT(request.position("Authorization"), request.position("Content-Type"));
  // The body {"q":1} is seven bytes long.
  EXPECT_EQ(request.header("Content-Length"), "7");
  EXPECT_EQ(request.header("Connection"), "close");
  EXPECT_FALSE(request.has("Accept-Encoding")) << "a compressed answer would not be read";
  EXPECT_EQ(request.body, "{\"q\":1}");
}

TEST_F(BoundedHttpReplyTest, EveryWayABodyIsFramedIsReadExactly) {
  struct Case {
    const char* name;
    QByteArray raw;
    int status;
    QByteArray body;
  };
  // A length ends the body even if more bytes follow: of "{}junk" only "{}" is kept. Chunk sizes
  // are counted the same way, 5 for "hello" and 6 for " world", while extension and trailer leave
  // no trace in the body. Only without either framing does the closing connection mark a proper
  // end.
  const Case cases[] = {
      {"a length, with more after it", "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}junk", 201, "{}"},
      {"chunks with an extension and a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;name=x\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n", 200,
       "hello world"},
      {"until the connection closes", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nabc", 200, "abc"},
      {"interim answers first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
       200, "x"},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 1\n\nx", 200, "x"},
      {"no reason, a folded field, chunk lines ending in bare line feeds",
       "HTTP/1.1 200\r\nX-A: 1\r\n 2\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\n0\n\n", 200, "hello"},
      {"one length repeated", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\n{}", 200, "{}"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"an error status with a body", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nboom", 500, "boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = answer(c.raw);
    // Also expected for the 500 case: an HTTP error status is no network error here, so callers
    // have to look at the status themselves.
    EXPECT_EQ(outcome.error, QNetworkReply::NoError);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.body, c.body);
  }
}

TEST_F(BoundedHttpReplyTest, ChunksSplitAcrossManyReadsComeOutWhole) {
  // Each chunk is a little longer than one read, so framing falls anywhere in a read.
  server.script({{Behaviour::chunked, 200, "ab", {}, {}, 40}});
  const Outcome outcome = post(server.endpoint());
  EXPECT_EQ(outcome.error, QNetworkReply::NoError);
  EXPECT_EQ(outcome.body.size(), 40 * 65536);
  // Two bytes repeated 20 * 65536 times make the same 2621440 bytes as 40 chunks of 65536.
  // Comparing the content also catches framing bytes that slipped into the body or pieces out of
  // order.
  EXPECT_EQ(outcome.body, QByteArray("ab").repeated(20 * 65536));
}

TEST_F(BoundedHttpReplyTest, AnAnswerThatBreaksTheProtocolOrEndsEarlyFails) {
  struct Case {
    const char* name;
    QByteArray raw;
    QNetworkReply::NetworkError error;
  };
  const QByteArray ok = "HTTP/1.1 200 OK\r\n";
  // Two kinds of failure are kept apart. Bytes that cannot belong to a valid answer give
  // ProtocolFailure, as with a chunk of size 2 followed by "abc", where a line end is due after
  // "ab". Bytes that are valid so far but stop too soon give RemoteHostClosedError.
  const Case cases[] = {
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", QNetworkReply::ProtocolFailure},
      {"a status that is no number", "HTTP/1.1 2x0 OK\r\n\r\n", QNetworkReply::ProtocolFailure},
      {"a length and chunks at once", ok + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       QNetworkReply::ProtocolFailure},
      {"two lengths that differ", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy", QNetworkReply::ProtocolFailure},
      {"two lengths in one list", ok + "Content-Length: 2, 1\r\n\r\nxy", QNetworkReply::ProtocolFailure},
      {"a negative length", ok + "Content-Length: -1\r\n\r\n", QNetworkReply::ProtocolFailure},
      {"a coding other than chunks", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", QNetworkReply::ProtocolFailure},
      {"a chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", QNetworkReply::ProtocolFailure},
      {"a negative chunk size", ok + "Transfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n", QNetworkReply::ProtocolFailure},
      {"a chunk longer than it said", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       QNetworkReply::ProtocolFailure},
      {"a header line without a name", ok + ": x\r\n\r\n", QNetworkReply::ProtocolFailure},
      {"a protocol switch", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", QNetworkReply::ProtocolFailure},
      {"nothing at all", "", QNetworkReply::RemoteHostClosedError},
      {"headers cut short", ok + "Content-Le", QNetworkReply::RemoteHostClosedError},
      {"a body shorter than its length", ok + "Content-Length: 10\r\n\r\nabc", QNetworkReply::RemoteHostClosedError},
      {"chunks without the last one", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", QNetworkReply::RemoteHostClosedError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(c.raw).error, c.error);
  }
}

TEST_F(BoundedHttpReplyTest, TheHeadOfAnAnswerHasItsLimits) {
  const QByteArray ok = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    QByteArray raw;
    QNetworkReply::NetworkError error;
  };
  // The limit counts the line ending: 7 bytes of "X-Pad: ", kMaxLineBytes - 9 of padding and 2 of
  // CRLF come to exactly kMaxLineBytes. Padding of kMaxLineBytes - 8 is therefore one byte too
  // long.
  const QByteArray longest = "X-Pad: " + QByteArray(HttpReplyDecoder::kMaxLineBytes - 9, 'a') + "\r\n";
  // Content-Length counts as a field too, hence kMaxFields - 1 pads in the case that passes. In
  // the last two cases every line is within the line limit, so it is the total that fails; the
  // 3000 interim answers of 25 bytes each add up to 75000, which shows that the size is summed
  // across interim heads and not started afresh for each.
  const Case cases[] = {
      {"the longest header line", ok + longest + "Content-Length: 1\r\n\r\nx", QNetworkReply::NoError},
      {"one byte more", ok + "X-Pad: " + QByteArray(HttpReplyDecoder::kMaxLineBytes - 8, 'a') + "\r\n\r\n",
       QNetworkReply::ProtocolFailure},
      {"the most headers", ok + QByteArray("X-Pad: a\r\n").repeated(HttpReplyDecoder::kMaxFields - 1) + "Content-Length: 1\r\n\r\nx",
       QNetworkReply::NoError},
      {"one header more", ok + QByteArray("X-Pad: a\r\n").repeated(HttpReplyDecoder::kMaxFields + 1) + "\r\n",
       QNetworkReply::ProtocolFailure},
      {"long lines past the head's size", ok + longest.repeated(4) + "\r\n", QNetworkReply::ProtocolFailure},
      {"interim answers past the head's size", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3000), QNetworkReply::ProtocolFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(c.raw).error, c.error);
  }
}

TEST_F(BoundedHttpReplyTest, AnAbortOrAnUnknownSchemeEndsTheReplyWithoutWaitingForTheServer) {
  server.stall();
  BoundedHttpReply held(QNetworkRequest(server.endpoint()), "{}", kCap);
  // Makes sure the request is already with the stalled server, so that abort() meets a reply in
  // flight and not one still connecting.
  ASSERT_TRUE(server.waitForRequests(1));
  int finishedCount = 0;
  QObject::connect(&held, &QNetworkReply::finished, &held, [&] { ++finishedCount; });
  held.abort();
  // No events run between abort() and this check, so finished() has to be emitted inside the call.
  // The second abort() below must not emit it again.
  EXPECT_EQ(finishedCount, 1);
  EXPECT_EQ(held.error(), QNetworkReply::OperationCanceledError);
  EXPECT_TRUE(server.waitForClientClose());
  held.abort();
  EXPECT_EQ(finishedCount, 1);

  // Passing through post() also checks that the unknown scheme is reported only after the
  // constructor has returned.
  EXPECT_EQ(post(QUrl("ftp://127.0.0.1/x")).error, QNetworkReply::ProtocolUnknownError);
}

}  // namespace
}  // namespace koravo::test
