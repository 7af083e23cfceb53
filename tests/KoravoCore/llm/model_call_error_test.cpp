/*
 * Checks how a failed API call becomes an error the user can read. APIErrorBody::parse pulls
 * message, type, code and param out of the reply, ModelCallError::from combines that body with the
 * HTTP status into a code, and description puts the code into Japanese or English. The body may be
 * missing at the second step, so the status alone must give a result.
 */
#include "KoravoCore/llm/model_call_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

using Code = ModelCallError::Code;
constexpr auto ja = DisplayLanguage::Japanese;

TEST(APIErrorBody, ParsesEveryShapeTheServicesSend) {
  // The message is the one required part: without it there is no body, while a type or param of
  // the wrong kind is left empty. A numeric code is cut toward zero and kept as text, so 400.7
  // gives 400 and -3.9 gives -3. The value 1e30 is far beyond a 64-bit integer, and its code is
  // dropped while the message stays.
  const std::pair<std::string, std::optional<APIErrorBody>> cases[] = {
      {R"({"error":{"message":"Bad","type":"invalid_request_error","code":"model_not_found","param":"model"}})",
       APIErrorBody{"Bad", "invalid_request_error", "model_not_found", "model"}},
      {R"({"error":{"message":"m","code":400.7}})", APIErrorBody{"m", {}, "400", {}}},
      {R"({"error":{"message":"m","code":-3.9}})", APIErrorBody{"m", {}, "-3", {}}},
      {R"({"error":{"message":"m","code":1e30}})", APIErrorBody{"m", {}, {}, {}}},
      {R"({"error":{"message":"m","type":5,"code":null,"param":["x"]}})", APIErrorBody{"m", {}, {}, {}}},
      {R"({"error":"plain text"})", APIErrorBody{"plain text", {}, {}, {}}},
      {R"({"message":"top level"})", APIErrorBody{"top level", {}, {}, {}}},
      {R"({"error":{"code":"x"}})", std::nullopt},
      {R"({"error":42})", std::nullopt},
      {R"({"detail":"x"})", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, body] : cases) EXPECT_EQ(APIErrorBody::parse(bytes), body) << bytes;
  // The parts are lower-cased and joined with single spaces, and the absent code leaves no gap.
  // Searches in this text must therefore use lower-case words.
  EXPECT_EQ((APIErrorBody{"Model X", "T", std::nullopt, "P"}.matchingText()), "model x t p");
}

TEST(ModelCallError, FromStatusAndBody) {
  // Builds a body from a message and an optional code; type and param stay empty.
  const auto body = [](std::string message, std::optional<std::string> code = {}) {
    return std::optional(APIErrorBody{std::move(message), {}, std::move(code), {}});
  };
  struct Case {
    int status;
    std::optional<APIErrorBody> body;
    ModelCallError expected;
  };
  // The status decides first: 401 stays unauthorized although its body speaks of a missing model,
  // and 404 means modelNotFound whatever the body says. A 429 is split by its body: quota, billing
  // or credit wording means insufficientCredit, otherwise rateLimited. For 400 the word model is
  // not enough; it has to come with wording such as not found, so "model is required" is rejected.
  // The same wording under 422 does not count. Statuses 500 and 599 keep their number, and 600 is
  // already outside the server range.
  const Case cases[] = {
      {401, body("model not found"), ModelCallError(Code::unauthorized)},
      {402, std::nullopt, ModelCallError(Code::insufficientCredit)},
      {403, std::nullopt, ModelCallError(Code::forbidden)},
      {404, body("anything"), ModelCallError(Code::modelNotFound)},
      {429, body("quota", "insufficient_quota"), ModelCallError(Code::insufficientCredit)},
      {429, body("Check your BILLING details"), ModelCallError(Code::insufficientCredit)},
      {429, body("Not enough credits"), ModelCallError(Code::insufficientCredit)},
      {429, std::nullopt, ModelCallError(Code::rateLimited)},
      {500, std::nullopt, ModelCallError::server(500)},
      {503, body("down"), ModelCallError::server(503)},
      {599, std::nullopt, ModelCallError::server(599)},
      {400, body("The model `x` does not exist"), ModelCallError(Code::modelNotFound)},
      {400, body("Invalid model id"), ModelCallError(Code::modelNotFound)},
      {400, body("model: NOT FOUND"), ModelCallError(Code::modelNotFound)},
      {400, body("model is required"), ModelCallError(Code::rejected)},
      {400, std::nullopt, ModelCallError(Code::rejected)},
      {422, body("model not found"), ModelCallError(Code::rejected)},
      {302, std::nullopt, ModelCallError(Code::rejected)},
      {600, std::nullopt, ModelCallError(Code::rejected)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelCallError::from(c.status, c.body), c.expected) << c.status;
  }
}

TEST(ModelCallError, Descriptions) {
  // The number given to server or timeout appears in the text; the other codes have fixed
  // sentences.
  const std::pair<ModelCallError, std::string> cases[] = {
      {ModelCallError::server(503), "API 側でエラーが起きています（503）"},
      {ModelCallError::timeout(15), "API の返事が 15 秒以内に来ませんでした"},
      {ModelCallError(Code::noModel), "オンデバイスAI が使えません。設定の「AI」で自分の API キーを使えます"},
      {ModelCallError(Code::invalidConfiguration), "API の URL かモデル名を確かめてください"},
      {ModelCallError(Code::unauthorized), "API キーが正しくありません"},
      {ModelCallError(Code::forbidden), "このキーでは使えません（権限を確かめてください）"},
      {ModelCallError(Code::insufficientCredit), "API の残高か利用枠が足りません"},
      {ModelCallError(Code::rateLimited), "API の呼び出しが多すぎます。少し待ってください"},
      {ModelCallError(Code::modelNotFound), "モデル名が見つかりません"},
      {ModelCallError(Code::rejected), "API が要求を受け付けませんでした"},
      {ModelCallError(Code::network), "ネットワークにつながりません"},
      {ModelCallError(Code::invalidResponse), "API の返事を読めませんでした"},
      {ModelCallError(Code::truncated), "API の返事が途中で切れました"},
      {ModelCallError(Code::refused), "API が答えませんでした"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.description(ja), text);
    // The text of what() is the Japanese one, since an exception's what() takes no language.
    EXPECT_EQ(std::string(error.what()), text);
    const std::string english = error.description(DisplayLanguage::English);
    EXPECT_FALSE(english.empty());
    // English text equal to the Japanese would mean that a translation is missing.
    EXPECT_NE(english, text) << "no English text for " << text;
  }
  EXPECT_EQ(ModelCallError::server(503).description(DisplayLanguage::English), "The API reported an error (503)");
  // For server errors the status is part of equality, so the table above also checks the number.
  EXPECT_NE(ModelCallError::server(500), ModelCallError::server(502));
  // For a network error an extra number makes no difference to equality.
  EXPECT_EQ(ModelCallError(Code::network, 7), ModelCallError(Code::network));
}

}  // namespace
}  // namespace koravo
