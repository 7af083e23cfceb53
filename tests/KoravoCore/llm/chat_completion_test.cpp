/*
 * Follows a chat completion from the request body to the parsed answer. A ChatCompletionRequest
 * turns messages, temperature, schema and quirks into JSON; when a server rejects it,
 * ChatCompletionFallback picks the quirks for another try, and ChatCompletionResponse takes the
 * text or a JSON object out of the reply or throws ModelCallError. The quirks link the first two
 * steps, since what the fallback switches on changes what the body carries. The last test covers
 * the cleanup of JSON schemas, which works on plain JSONValue trees.
 */
#include "KoravoCore/llm/chat_completion_fallback.h"
#include "KoravoCore/llm/chat_completion_request.h"
#include "KoravoCore/llm/chat_completion_response.h"
#include "KoravoCore/llm/json_schema_cleanup.h"
#include "KoravoCore/llm/model_call_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

using Quirks = ChatCompletionRequest::Quirks;
using Message = ChatCompletionRequest::Message;
using Structured = ChatCompletionRequest::StructuredOutput;
using Code = ModelCallError::Code;

// Its keys are written in an unsorted order on purpose of comparison: encoded text puts properties
// before type, as the expected body shows.
const JSONValue kSchema = JSONValue::parse(R"({"type":"object","properties":{"a":{"type":"string"}}})");

// The two quirks are given by position: the first leaves out the temperature, the second moves the
// schema from response_format into the messages.
ChatCompletionRequest structuredRequest(std::vector<Message> messages, Quirks quirks, std::optional<double> temperature = 0) {
  return ChatCompletionRequest{"m", std::move(messages), temperature, Structured("Answer", kSchema), quirks};
}

TEST(ChatCompletionRequest, BodyIsSortedAndCarriesOnlyWhatTheQuirksAllow) {
  // Whole text is compared, not parsed JSON, so key order, escaping and spacing are pinned too.
  // The slash in sys/1 must stay unescaped.
  const auto full = ChatCompletionRequest::withPrompt("gpt-x", "sys/1", "user \"2\"", 0.3, Structured("Pick", kSchema), {});
  EXPECT_EQ(full.body(),
            R"({"messages":[{"content":"sys/1","role":"system"},{"content":"user \"2\"","role":"user"}],"model":"gpt-x",)"
            R"("response_format":{"json_schema":{"name":"Pick","schema":{"properties":{"a":{"type":"string"}},"type":"object"},)"
            R"("strict":true},"type":"json_schema"},"temperature":0.3})");

  auto noTemperature = full;
  noTemperature.quirks.omitTemperature = true;
  EXPECT_EQ(noTemperature.jsonValue().member("temperature"), nullptr);
  // Without a temperature or structured output their keys must be missing altogether, not written
  // as null.
  auto plain = ChatCompletionRequest::withPrompt("m", "s", "u", std::nullopt, std::nullopt, {});
  EXPECT_EQ(plain.body(), R"({"messages":[{"content":"s","role":"system"},{"content":"u","role":"user"}],"model":"m"})");
}

TEST(ChatCompletionRequest, EmbeddedSchemaGoesIntoTheFirstSystemMessage) {
  const std::string schemaText =
      "返事は、次の JSON Schema に合う JSON オブジェクト 1 つだけにしてください。説明・前置き・コードブロックは付けないでください。\n" +
      kSchema.encoded();
  // With no system message to extend, one is inserted ahead of the user's.
  const auto none = structuredRequest({{"user", "u"}}, {false, true}).jsonValue();
  EXPECT_EQ(none.member("response_format"), nullptr);
  // Encoding the instruction as a JSONValue escapes its quotes and line break, so it can be
  // spliced into the raw JSON.
  EXPECT_EQ(*none.member("messages"),
            JSONValue::parse(R"([{"role":"system","content":)" + JSONValue(schemaText).encoded() +
                             R"(},{"role":"user","content":"u"}])"));

  // The first system message is found by role, not by position: here it is at index 1. It keeps
  // its own text, followed by a blank line and the schema instruction, and the second one stays as
  // it was. The count of 3 shows that nothing was inserted.
  const auto two = structuredRequest({{"user", "u"}, {"system", "a"}, {"system", "b"}}, {false, true}).jsonValue();
  EXPECT_EQ(*two.member("messages")->element(1)->member("content")->stringValue(), "a\n\n" + schemaText);
  EXPECT_EQ(*two.member("messages")->element(2)->member("content")->stringValue(), "b");
  EXPECT_EQ(two.member("messages")->arrayValue()->size(), 3U);
}

TEST(ChatCompletionRequest, StructuredOutputNameIsCleaned) {
  // Characters other than ASCII letters, digits, underscore and hyphen become underscores, so the
  // dot and the space in the first name are both replaced. The Japanese name has two characters in
  // six bytes and gives two underscores, so the replacement goes by character. Empty text becomes
  // output, and 70 characters are cut to 64.
  const std::pair<std::string, std::string> cases[] = {
      {"Agent.Plan v2", "Agent_Plan_v2"},
      {"予定", "__"},
      {"", "output"},
      {std::string(70, 'x'), std::string(64, 'x')},
      {"ok-_9", "ok-_9"},
  };
  for (const auto& [raw, cleaned] : cases) EXPECT_EQ(Structured(raw, kSchema).name, cleaned) << raw;
}

TEST(ChatCompletionFallback, RetriesOnlyWhatTheErrorNames) {
  const auto body = [](std::string message) { return APIErrorBody{std::move(message), {}, {}, {}}; };
  const auto withTemperature = ChatCompletionRequest::withPrompt("m", "s", "u", 0.3, std::nullopt, {});
  const auto structuredOnly = structuredRequest({{"user", "u"}}, {}, std::nullopt);
  const auto both = structuredRequest({{"user", "u"}}, {}, 0.3);
  // The request is held by reference, so the requests above are named variables that outlive the
  // table.
  struct Case {
    Quirks current;
    int status;
    std::optional<APIErrorBody> error;
    const ChatCompletionRequest& request;
    std::optional<Quirks> expected;
  };
  // A retry needs status 400 or 422, an error that names a feature, and a request that still uses
  // it. Temperature goes first and one quirk is added per step: for the request with both, an
  // error naming both leads from {} to {true, false}, then to {true, true}, then to no retry. That
  // last step is what ends a retry loop. The name may also arrive in param alone, as with
  // response_format.
  const Case cases[] = {
      {{}, 400, body("Unsupported value: 'Temperature'"), withTemperature, Quirks{true, false}},
      {{}, 422, body("temperature"), withTemperature, Quirks{true, false}},
      {{}, 429, body("temperature"), withTemperature, std::nullopt},
      {{true, false}, 400, body("temperature"), withTemperature, std::nullopt},
      {{}, 400, body("temperature and schema"), structuredOnly, Quirks{false, true}},
      {{}, 400, APIErrorBody{"bad", {}, {}, "response_format"}, both, Quirks{false, true}},
      {{}, 400, body("temperature; json_schema"), both, Quirks{true, false}},
      {{true, false}, 400, body("temperature; json_schema"), both, Quirks{true, true}},
      {{true, true}, 400, body("temperature; json_schema"), both, std::nullopt},
      {{}, 422, std::nullopt, both, std::nullopt},
      {{}, 400, body("something else"), both, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChatCompletionFallback::adjusted(c.current, c.status, c.error, c.request), c.expected)
        << c.status << " " << (c.error ? c.error->message : "-");
  }
}

TEST(ChatCompletionResponse, ContentOrTheMatchingError) {
  struct Case {
    std::string body;
    std::optional<std::string> text;
    std::optional<Code> error;
  };
  // Text parts of a content list are joined and other entries skipped, so a, an untyped gap and b
  // give ab. A refusal counts when it is non-empty text, and it wins over content. A finish reason
  // of length is an error although text is there, since the text may be cut short. Blank content
  // is an error too, yet good text keeps its outer spaces.
  const Case cases[] = {
      {R"({"choices":[{"message":{"content":" Hi \n"}}]})", " Hi \n", {}},
      {R"({"choices":[{"message":{"content":[{"text":"a"},{"type":"x"},{"text":"b"},"c"]}}]})", "ab", {}},
      {R"({"choices":[{"message":{"content":"ok","refusal":""}}]})", "ok", {}},
      {R"({"choices":[{"message":{"content":"ok","refusal":null}}]})", "ok", {}},
      {R"({"choices":[{"message":{"content":"ok","refusal":"no"}}]})", {}, Code::refused},
      {R"({"choices":[{"finish_reason":"length","message":{"content":"full"}}]})", {}, Code::truncated},
      {R"({"choices":[{"message":{"content":"   \n"}}]})", {}, Code::invalidResponse},
      {R"({"choices":[{"message":{"content":[{"type":"image"}]}}]})", {}, Code::invalidResponse},
      {R"({"choices":[{"message":{}}]})", {}, Code::invalidResponse},
      {R"({"choices":[{}]})", {}, Code::invalidResponse},
      {R"({"choices":[]})", {}, Code::invalidResponse},
      {R"({"choices":{}})", {}, Code::invalidResponse},
      {"<html>busy</html>", {}, Code::invalidResponse},
      {R"({"choices":[{"message":{"content":"cut)", {}, Code::invalidResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Both wrong outcomes fail: text returned for an error case meets the placeholder, and an
    // error thrown for a text case meets an empty expected code.
    try {
      EXPECT_EQ(ChatCompletionResponse::content(c.body), c.text.value_or("<error expected>"));
    } catch (const ModelCallError& error) {
      EXPECT_EQ(std::optional(error.code()), c.error);
    }
  }
}

TEST(ChatCompletionResponse, JSONObjectInsideTheAnswer) {
  // The results fit cutting from the first opening brace to the last closing one and accepting the
  // cut if it parses. For two objects the cut runs from one through the words between them to the
  // other, which is not JSON, so there is no result.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  {\"a\":1}\n", "{\"a\":1}"},
      {"Sure:\n```json\n{\"a\": {\"b\": 2}}\n```\nDone.", "{\"a\": {\"b\": 2}}"},
      {"} nothing {", std::nullopt},
      {"[1,2,3]", std::nullopt},
      {"[{\"a\":1}]", "{\"a\":1}"},
      {"\"text\"", std::nullopt},
      {"{\"a\":1} and {\"b\":2}", std::nullopt},
  };
  for (const auto& [text, object] : cases) EXPECT_EQ(ChatCompletionResponse::jsonObject(text), object) << text;

  EXPECT_EQ(ChatCompletionResponse::structuredJSON(R"({"choices":[{"message":{"content":"x {\"k\":true} y"}}]})"),
            R"({"k":true})");
  EXPECT_THROW(ChatCompletionResponse::structuredJSON(R"({"choices":[{"message":{"content":"no json"}}]})"),
               ModelCallError);
}

TEST(JSONSchemaCleanup, DropsTitlesAndOrderingButNeverPropertyNames) {
  // Under properties, title and x-order are names of fields and must survive, while the same keys
  // on a schema itself are dropped. In weird, the outer title holds an object and is kept, and the
  // text title inside that object goes.
  const JSONValue schema = JSONValue::parse(R"({
    "title": "Plan", "x-order": ["a"], "type": "object",
    "properties": {
      "title": {"type": "string", "title": "Title", "x-order": 1},
      "x-order": {"type": "integer"},
      "items": {"type": "array", "items": [{"title": "Item", "type": "object"}]},
      "weird": {"title": {"nested": "kept", "title": "gone"}}
    }
  })");
  EXPECT_EQ(JSONSchemaCleanup::cleaned(schema), JSONValue::parse(R"({
    "type": "object",
    "properties": {
      "title": {"type": "string"},
      "x-order": {"type": "integer"},
      "items": {"type": "array", "items": [{"type": "object"}]},
      "weird": {"title": {"nested": "kept"}}
    }
  })"));
  // A value that is not an object or array passes through, even when its text equals a dropped
  // key.
  EXPECT_EQ(JSONSchemaCleanup::cleaned(JSONValue("title")), JSONValue("title"));
}

}  // namespace
}  // namespace koravo
