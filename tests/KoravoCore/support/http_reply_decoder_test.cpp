#include "KoravoCore/support/http_reply_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

using State = HttpReplyDecoder::State;
using Failure = HttpReplyDecoder::Failure;

struct Decoded {
  State state = State::head;
  Failure failure = Failure::none;
  int status = 0;
  std::string body;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  return out << "state " << static_cast<int>(d.state) << " failure " << static_cast<int>(d.failure) << " status "
             << d.status << " body \"" << d.body << "\"";
}

// Feeds `raw` in pieces of `piece` bytes, then closes the connection.
Decoded decode(const std::string& raw, std::size_t piece = 0, std::uint64_t cap = 1024) {
  HttpReplyDecoder decoder(cap);
  Decoded out;
  if (piece == 0) piece = raw.size() + 1;
  for (std::size_t at = 0; at < raw.size(); at += piece) {
    decoder.feed(std::string_view(raw).substr(at, piece), out.body);
    EXPECT_LE(decoder.buffered(), HttpReplyDecoder::kMaxLineBytes);
  }
  decoder.close();
  EXPECT_EQ(decoder.buffered(), 0U) << "held on after the end";
  out.state = decoder.state();
  out.failure = decoder.failure();
  out.status = decoder.headComplete() ? decoder.status() : 0;
  if (out.state == State::failed) out.body.clear();
  return out;
}

const std::string ok = "HTTP/1.1 200 OK\r\n";
const std::string chunkedHead = ok + "Transfer-Encoding: chunked\r\n\r\n";

TEST(HttpReplyDecoder, WhatHttp11AllowsIsReadAlikeHoweverTheBytesAreSplit) {
  struct Case {
    const char* name;
    std::string raw;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"a length, with more after it", "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}junk", 201, "{}"},
      {"chunks, upper-case and padded sizes, a trailer",
       chunkedHead + "5\r\nhello\r\n00A\r\n world!!!!\r\n0\r\nX-Sum: 1\r\n\r\n", 200, "hello world!!!!"},
      {"chunk extensions, white space before ';' and '=', quoted values",
       chunkedHead + "5 ;a=b\r\nhello\r\n1;x;y = \"q;\\\"z\"\t;n\r\n!\r\n0;last\r\n\r\n", 200, "hello!"},
      {"until the connection closes", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nabc", 200, "abc"},
      {"interim answers first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx", 200, "x"},
      {"bare line feeds in the head", "HTTP/1.1 200 OK\nContent-Length: 1\n\nx", 200, "x"},
      {"bare line feeds ending chunk lines and trailers", chunkedHead + "5\nhello\n1;a=b\n!\r\n0\nX-Sum: 1\n\n", 200,
       "hello!"},
      {"a status line without a reason or its space", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", 200, "x"},
      {"interim and final heads without a reason", "HTTP/1.1 100\n\nHTTP/1.1 201\nContent-Length: 1\n\nx", 201, "x"},
      {"one length repeated in a list", ok + "Content-Length: 1, 1\r\n\r\nx", 200, "x"},
      {"a list of one length with empty elements, and the field again",
       ok + "Content-Length: ,1 ,, 1,\r\nContent-Length: 1\r\n\r\nx", 200, "x"},
      {"a length folded onto the next line", ok + "Content-Length:\r\n 1\r\n\r\nx", 200, "x"},
      {"a fold that looks like a field continues the one before it",
       ok + "X-A: 1\r\n\tContent-Length: 1\r\n\r\nxyz", 200, "xyz"},
      {"a folded trailer", chunkedHead + "1\r\n!\r\n0\r\nX-Sum: 1\r\n  2\r\n\r\n", 200, "!"},
      {"an empty reason, white space around values, a repeated equal length",
       "HTTP/1.1 200 \r\nContent-Length:1 \r\ncontent-length: \t1\r\nX-E:\r\n\r\nx", 200, "x"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"an error status with a body", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nboom", 500, "boom"},
      {"a body exactly at the cap", ok + "Content-Length: 1024\r\n\r\n" + std::string(1024, 'a'), 200, std::string(1024, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded whole = decode(c.raw);
    EXPECT_EQ(whole, (Decoded{State::done, Failure::none, c.status, c.body}));
    for (const std::size_t piece : {1, 2, 3, 7}) EXPECT_EQ(decode(c.raw, piece), whole) << "in pieces of " << piece;
  }
}

TEST(HttpReplyDecoder, AnythingHttp11DoesNotAllowThereIsMalformed) {
  struct Case {
    const char* name;
    std::string raw;
  };
  const Case cases[] = {
      {"a chunk size with 0x", chunkedHead + "0x5\r\nhello\r\n0\r\n\r\n"},
      {"a signed length", ok + "Content-Length: +5\r\n\r\nhello"},
      {"a list of lengths that differ", ok + "Content-Length: 5, 6\r\n\r\nhello"},
      {"a list without a length", ok + "Content-Length: ,\r\n\r\nhello"},
      {"a list against a field that differs", ok + "Content-Length: 5, 5\r\nContent-Length: 6\r\n\r\nhello"},
      {"a list with a bad length in it", ok + "Content-Length: 5, 5x\r\n\r\nhello"},
      {"a length folded into two", ok + "Content-Length: 5\r\n 5\r\n\r\nhello"},
      {"white space inside a length", ok + "Content-Length: 5 5\r\n\r\nhello"},
      {"two lengths that differ", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy"},
      {"a length and chunks at once", ok + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"a coding other than chunks", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
      {"chunks twice", ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"chunks in HTTP/1.0", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"white space before a chunk size", chunkedHead + " 5\r\nhello\r\n0\r\n\r\n"},
      {"white space after a chunk size", chunkedHead + "5 \r\nhello\r\n0\r\n\r\n"},
      {"white space ending an extension", chunkedHead + "5;a=b \r\nhello\r\n0\r\n\r\n"},
      {"an extension without a name", chunkedHead + "5;\r\nhello\r\n0\r\n\r\n"},
      {"an extension value cut open", chunkedHead + "5;a=\"b\r\nhello\r\n0\r\n\r\n"},
      {"a negative chunk size", chunkedHead + "-5\r\nhello\r\n"},
      {"a chunk size that is no number", chunkedHead + "zz\r\n"},
      {"a chunk size past 64 bits", chunkedHead + "10000000000000000\r\n"},
      {"a chunk line ending in a bare CR", chunkedHead + "5\rhello\r\n0\r\n\r\n"},
      {"a bare CR after a chunk's data", chunkedHead + "5\r\nhello\r0\r\n\r\n"},
      {"a chunk longer than it said", chunkedHead + "2\r\nabc\r\n0\r\n\r\n"},
      {"a chunk without its CRLF", chunkedHead + "5\r\nhello5\r\nworld\r\n0\r\n\r\n"},
      {"a bad chunk after a good one", chunkedHead + "5\r\nhello\r\nzz\r\n"},
      {"a fold with no field before it", ok + " X-A: 1\r\nContent-Length: 1\r\n\r\nx"},
      {"a fold right after an interim head", "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\n" + ok + "\tX-B: 1\r\n\r\n"},
      {"a fold as the first trailer", chunkedHead + "0\r\n X-A: 1\r\n\r\n"},
      {"a fold with a control character", ok + "X-A: 1\r\n \x01\r\n\r\n"},
      {"white space inside a field name", ok + "Content Length: 1\r\n\r\nx"},
      {"white space before the colon", ok + "Content-Length : 1\r\n\r\nx"},
      {"a field line without a name", ok + ": x\r\n\r\n"},
      {"a field line without a colon", ok + "Content-Length 1\r\n\r\nx"},
      {"a bare CR in the status line", "HTTP/1.1 200 OK\rContent-Length: 1\r\n\r\nx"},
      {"a bare CR in a field value", ok + "X-A: 1\rContent-Length: 1\r\n\r\nx"},
      {"a NUL in a field value", ok + std::string("X-A: a\0b\r\n\r\n", 12)},
      {"a trailer field with a bare CR", chunkedHead + "0\r\nX-A: 1\r2\r\n\r\n"},
      {"a status code run into its reason", "HTTP/1.1 200OK\r\nContent-Length: 1\r\n\r\nx"},
      {"a status of four digits", "HTTP/1.1 2000\r\nContent-Length: 1\r\n\r\nx"},
      {"a status line cut after the code's first digits", "HTTP/1.1 20\r\nContent-Length: 1\r\n\r\nx"},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n"},
      {"another version", "HTTP/2 200 OK\r\n\r\n"},
      {"a status that is no number", "HTTP/1.1 2x0 OK\r\n\r\n"},
      {"a status past 599", "HTTP/1.1 600 OK\r\n\r\n"},
      {"an empty line before the status", "\r\n" + ok + "Content-Length: 1\r\n\r\nx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.raw), (Decoded{State::failed, Failure::malformed, 0, ""}));
    EXPECT_EQ(decode(c.raw, 1), (Decoded{State::failed, Failure::malformed, 0, ""})) << "byte by byte";
  }
}

TEST(HttpReplyDecoder, AReplyThatEndsBeforeItsFramingDoesIsCutShort) {
  const std::string cases[] = {
      "",
      ok + "Content-Le",
      ok + "Content-Length: 183\r\n\r\n" + std::string(83, 'a'),
      chunkedHead + "5\r\nhel",
      chunkedHead + "5\r\nhello",
      chunkedHead + "5\r\nhello\r",
      chunkedHead + "5\r\nhello\r\n",
      chunkedHead + "0\r\nX-Sum: 1\r\n",
      "HTTP/1.1 200\r\nContent-Length: 83, 83\r\n\r\n" + std::string(82, 'a'),
      chunkedHead + "5\nhel",
      chunkedHead + "5\nhello\n",
      ok + "X-A: 1\r\n folded",
  };
  for (const auto& raw : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(decode(raw).failure, Failure::cutShort);
  }
}

TEST(HttpReplyDecoder, NothingPastTheCapOrTheHeadLimitsIsTakenIn) {
  const std::string line = "X-Pad: " + std::string(HttpReplyDecoder::kMaxLineBytes - 9, 'a') + "\r\n";
  struct Case {
    const char* name;
    std::string raw;
    Failure failure;
  };
  const Case cases[] = {
      {"a length past the cap", ok + "Content-Length: 1025\r\n\r\n", Failure::bodyTooLarge},
      {"a length past 64 bits", ok + "Content-Length: 99999999999999999999\r\n\r\n", Failure::malformed},
      {"one chunk past the cap", chunkedHead + "401\r\n", Failure::bodyTooLarge},
      {"chunks that add up past the cap", chunkedHead + "200\r\n" + std::string(512, 'a') + "\r\n201\r\n",
       Failure::bodyTooLarge},
      {"a body without a length past the cap", ok + "\r\n" + std::string(1025, 'a'), Failure::bodyTooLarge},
      {"one byte past the longest line", ok + "X-Pad: " + std::string(HttpReplyDecoder::kMaxLineBytes - 8, 'a') + "\r\n\r\n",
       Failure::headTooLarge},
      {"a line without end", ok + "X-Pad: " + std::string(HttpReplyDecoder::kMaxLineBytes, 'a'), Failure::headTooLarge},
      {"one field more than allowed", ok + [] {
         std::string fields;
         for (int i = 0; i <= HttpReplyDecoder::kMaxFields; ++i) fields += "X-Pad: a\r\n";
         return fields;
       }() + "\r\n",
       Failure::headTooLarge},
      {"long lines past the head's size", ok + line + line + line + line + "\r\n", Failure::headTooLarge},
      {"trailers past the head's size", chunkedHead + "0\r\n" + line + line + line + line + "\r\n", Failure::headTooLarge},
      {"interim answers past the head's size",
       [] {
         std::string heads;
         for (int i = 0; i < 3000; ++i) heads += "HTTP/1.1 100 Continue\r\n\r\n";
         return heads;
       }(),
       Failure::headTooLarge},
      {"a protocol switch", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", Failure::protocolSwitch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.raw).failure, c.failure);
    EXPECT_EQ(decode(c.raw, 4096).failure, c.failure);
  }

  // The longest line and the most fields are still taken.
  std::string most = ok + line;
  for (int i = 1; i < HttpReplyDecoder::kMaxFields - 1; ++i) most += "X-Pad: a\r\n";
  EXPECT_EQ(decode(most + "Content-Length: 1\r\n\r\nx", 4096).state, State::done);
  EXPECT_EQ(decode(ok + line + "Content-Length: 1\r\n\r\nx", 1).state, State::done) << "byte by byte";
}

TEST(HttpReplyDecoder, AFoldedFieldIsReadAsOneSpaceBetweenItsParts) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    std::string fields;
    Fields read;
  };
  const Case cases[] = {
      {"one fold", "X-A: one\r\n two\r\n", {{"X-A", "one two"}}},
      {"white space on both sides of the fold", "X-A: one \t\r\n\t  two  \r\n", {{"X-A", "one two"}}},
      {"several folds, bare line feeds", "X-A: a\n b\n\tc\nX-B: d\n", {{"X-A", "a b c"}, {"X-B", "d"}}},
      {"an empty value folded onto a word", "X-A:\r\n word\r\n", {{"X-A", "word"}}},
      {"a fold of white space only", "X-A: a\r\n   \r\nX-B: b\r\n", {{"X-A", "a"}, {"X-B", "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReplyDecoder decoder(1024);
    std::string body;
    decoder.feed(ok + c.fields + "Content-Length: 0\r\n\r\n", body);
    ASSERT_EQ(decoder.state(), State::done);
    Fields read = decoder.fields();
    read.pop_back();
    EXPECT_EQ(read, c.read);
  }
}

TEST(HttpReplyDecoder, TheFinalHeadIsKnownBeforeItsBodyAndNothingChangesAfterTheEnd) {
  HttpReplyDecoder decoder(1024);
  std::string body;
  decoder.feed("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 Fine here\r\nContent-Length: 3\r\nX-A: 1\r\nX-A:  2 \r\n\r\n", body);
  ASSERT_TRUE(decoder.headComplete());
  EXPECT_EQ(decoder.state(), State::body);
  EXPECT_EQ(decoder.status(), 200);
  EXPECT_EQ(decoder.reason(), "Fine here");
  EXPECT_EQ(decoder.contentLength(), 3U);
  using Fields = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(decoder.fields(), (Fields{{"Content-Length", "3"}, {"X-A", "1"}, {"X-A", "2"}}));
  EXPECT_TRUE(body.empty());
  decoder.feed("abcdef", body);
  EXPECT_EQ(decoder.state(), State::done);
  EXPECT_EQ(body, "abc");
  decoder.feed("more", body);
  decoder.close();
  EXPECT_EQ(decoder.state(), State::done);
  EXPECT_EQ(body, "abc");
  EXPECT_EQ(decoder.buffered(), 0U);
}

}  // namespace
}  // namespace koravo
