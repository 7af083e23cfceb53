/*
 * Checks the steps around a speech upload without using a network: the conditions on key and audio
 * size, the HTTP status, the text in the reply, the language value and the exact multipart bytes.
 * Conditions and status report problems by throwing AvalonFailure, while decoding returns an empty
 * optional for a body it cannot use. The last test checks the message of every failure code.
 */
#include "KoravoCore/speech/avalon_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace koravo {
namespace {

using Code = AvalonFailure::Code;

// Turns a thrown AvalonFailure into its code, and gives no value when the call returns normally.
// Any other exception type passes through and fails the test.
std::optional<Code> failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const AvalonFailure& failure) {
    return failure.code();
  }
  return std::nullopt;
}

// A key made only of white space counts as missing, including the ideographic space U+3000. The
// size limit is inclusive: 268,435,456 bytes (256 × 1024 × 1024) pass and one byte more is too
// large.
TEST(AvalonRequest, checksBeforeSendingInOrder) {
  struct Case {
    std::string key;
    size_t bytes;
    std::optional<Code> failure;
  };
  const std::vector<Case> cases = {
      {" \n\t", 0, Code::missingKey},  // the key is checked first, even for empty audio
      {"", 100, Code::missingKey},
      {"\u3000", 100, Code::missingKey},
      {"sk-1", 0, Code::emptyAudio},
      {"sk-1", 1, std::nullopt},
      {"sk-1", 268'435'456, std::nullopt},
      {"sk-1", 268'435'457, Code::tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(failureOf([&] { avalon::validate(c.key, c.bytes); }), c.failure);
  }
}

// Every status from 200 to 299 passes. Of the others, 504 is reported as a timeout and the rest as
// a plain HTTP failure.
TEST(AvalonRequest, statusDecidesBeforeTheBody) {
  struct Case {
    int status;
    std::optional<Code> failure;
  };
  const std::vector<Case> cases = {{200, std::nullopt}, {204, std::nullopt}, {299, std::nullopt}, {199, Code::http},
                                   {301, Code::http},   {401, Code::http},   {500, Code::http},   {504, Code::timedOut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(failureOf([&] { avalon::checkStatus(c.status); }), c.failure);
  }
}

TEST(AvalonRequest, decodesTheTextMemberTrimmed) {
  struct Case {
    std::string body;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {R"({"text":"  hello world\n"})", "hello world"},
      {R"({"text":"","id":3})", ""},
      {"{\"text\":\"\\u3000こんにちは\\u3000\\r\\n\"}", "こんにちは"},
      {R"({"text":"a b"} )", "a b"},
      {R"({"text":5})", std::nullopt},
      {R"({"result":"x"})", std::nullopt},
      {R"(["text"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(avalon::decodeText(c.body), c.text);
  }
}

// The part before "_" or "-" is used, and an empty locale gives "auto".
TEST(AvalonRequest, languageOfTheLocale) {
  EXPECT_EQ(avalon::languageValue("ja_JP"), "ja");
  EXPECT_EQ(avalon::languageValue("ja-JP"), "ja");
  EXPECT_EQ(avalon::languageValue("en_US"), "en");
  EXPECT_EQ(avalon::languageValue(""), "auto");
}

// The prefix ends with the blank line that closes the file part's headers, so the audio bytes
// follow it directly. The suffix starts with the line break that ends those bytes. Both must be
// given the same boundary.
TEST(AvalonRequest, multipartPiecesAreExact) {
  EXPECT_EQ(avalon::bodyPrefix("B", "ja"),
            "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\navalon-v1.5\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nja\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\n");
  EXPECT_EQ(avalon::bodySuffix("B"), "\r\n--B--\r\n");
}

TEST(AvalonFailure, everyCaseHasItsText) {
  struct Case {
    AvalonFailure failure;
    std::string text;
  };
  const std::vector<Case> cases = {
      {AvalonFailure(Code::http, 401), "Avalonへの接続に失敗しました（HTTP 401）"},
      {AvalonFailure(Code::missingKey), "AvalonのAPIキーを設定してください"},
      {AvalonFailure(Code::emptyAudio), "音声がありません"},
      {AvalonFailure(Code::tooLarge), "音声がAvalonの上限を超えています"},
      {AvalonFailure(Code::invalidResponse), "Avalonからの応答を読み取れませんでした"},
      {AvalonFailure(Code::timedOut), "Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.failure.description(), c.text);
    // what() carries the Japanese text, the same as description() without a language.
    EXPECT_STREQ(c.failure.what(), c.text.c_str());
    EXPECT_NE(c.failure.description(DisplayLanguage::English), c.text);
  }
  // The status number has to appear in the English text as well.
  EXPECT_EQ(AvalonFailure(Code::http, 502).description(DisplayLanguage::English), "Could not connect to Avalon (HTTP 502)");
}

}  // namespace
}  // namespace koravo
