/*
 * Walks from a response body to the text of its first choice and throws a ModelCallError when
 * there is no usable answer. The order of the checks decides what is reported: a refusal comes
 * before a cut-off answer, and both come before missing text. For structured answers, the text
 * then goes through a search for a JSON object that tolerates words around it.
 */
#include "KoravoCore/llm/chat_completion_response.h"

#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/llm/model_call_error.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

// The content is either one string or an array of parts. Parts without a string "text" are skipped
// and the others are joined with nothing between them, so "Hel" and "lo" give "Hello"; if no part
// has text, the result is none.
std::optional<std::string> messageText(const JSONValue* message) {
  const JSONValue* content = message ? message->member("content") : nullptr;
  if (!content) return std::nullopt;
  if (const auto* text = content->stringValue()) return *text;
  const auto* parts = content->arrayValue();
  if (!parts) return std::nullopt;
  std::optional<std::string> joined;
  for (const auto& part : *parts) {
    const JSONValue* text = part.member("text");
    if (text && text->stringValue()) joined = joined.value_or("") + *text->stringValue();
  }
  return joined;
}

bool isObjectText(std::string_view text) {
  const auto value = JSONValue::fromJSONData(text);
  return value && value->objectValue();
}

}  // namespace

std::string ChatCompletionResponse::content(std::string_view body) {
  const auto json = JSONValue::fromJSONData(body);
  if (!json) throw ModelCallError(ModelCallError::Code::invalidResponse);
  const JSONValue* choices = json->member("choices");
  const JSONValue* choice = choices ? choices->element(0) : nullptr;
  if (!choice) throw ModelCallError(ModelCallError::Code::invalidResponse);
  const JSONValue* message = choice->member("message");
  if (const JSONValue* refusal = message ? message->member("refusal") : nullptr;
      refusal && refusal->stringValue() && !refusal->stringValue()->empty()) {
    throw ModelCallError(ModelCallError::Code::refused);
  }
  // Checked before the text is read, because a cut-off answer usually has text and would otherwise
  // pass as complete.
  if (const JSONValue* finish = choice->member("finish_reason");
      finish && finish->stringValue() && *finish->stringValue() == "length") {
    throw ModelCallError(ModelCallError::Code::truncated);
  }
  auto text = messageText(message);
  if (!text || text::trimmed(*text).empty()) throw ModelCallError(ModelCallError::Code::invalidResponse);
  return std::move(*text);
}

std::optional<std::string> ChatCompletionResponse::jsonObject(std::string_view text) {
  const std::string trimmed = text::trimmed(text);
  if (isObjectText(trimmed)) return trimmed;
  // For text such as `Result: {"a":1} done` the span is `{"a":1}`. Two separate objects with words
  // between them give a span that is not JSON, and so none.
  const auto open = trimmed.find('{');
  const auto close = trimmed.rfind('}');
  if (open == std::string::npos || close == std::string::npos || open > close) return std::nullopt;
  std::string span = trimmed.substr(open, close - open + 1);
  if (isObjectText(span)) return span;
  return std::nullopt;
}

std::string ChatCompletionResponse::structuredJSON(std::string_view body) {
  auto object = jsonObject(content(body));
  if (!object) throw ModelCallError(ModelCallError::Code::invalidResponse);
  return std::move(*object);
}

}  // namespace koravo
