/*
 * Turns a request into the JSON a chat-completions service is sent. withPrompt() fills in the
 * request, jsonValue() builds the object without changing the request, and body() writes that
 * object as text. The quirks steer the middle step: one leaves the temperature out, the other
 * moves the schema from "response_format" into the system message. The name of a structured output
 * is cleaned once, on construction, and is then sent as it stands.
 */
#include "KoravoCore/llm/chat_completion_request.h"

#include <algorithm>

namespace koravo {
namespace {

constexpr std::size_t kMaxNameLength = 64;

constexpr std::string_view kSchemaPreamble =
    "返事は、次の JSON Schema に合う JSON オブジェクト 1 つだけにしてください。説明・前置き・コードブロックは付けないでください。\n";

bool isNameCharacter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Decodes one scalar from UTF-8 (an invalid byte counts as one scalar) and advances `at`.
char32_t nextScalar(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The top bits of the first byte give the length: 0xE3, which starts "が", begins with 1110, so
  // three bytes are taken together.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A sequence cut short by the end of the text is taken byte by byte, so `at` cannot pass the
  // end.
  if (at + length > text.size()) length = 1;
  at += length;
  return length == 1 ? lead : 0x80;  // only ASCII matters to the caller
}

// A schema holding a non-finite number cannot be written; the message then asks for an object that
// fits "{}", and the request still goes out.
std::string schemaText(const JSONValue& schema) {
  try {
    return std::string(kSchemaPreamble) + schema.encoded();
  } catch (const JSONError&) {
    return std::string(kSchemaPreamble) + "{}";
  }
}

}  // namespace

ChatCompletionRequest::StructuredOutput::StructuredOutput(std::string_view rawName, JSONValue schemaValue)
    : schema(std::move(schemaValue)) {
  std::size_t at = 0;
  // The limit counts characters of the result, not bytes of the input: "my schemaが" becomes
  // "my_schema_", with one "_" for the three bytes of "が".
  while (at < rawName.size() && name.size() < kMaxNameLength) {
    const char32_t scalar = nextScalar(rawName, at);
    name.push_back(isNameCharacter(scalar) ? static_cast<char>(scalar) : '_');
  }
  if (name.empty()) name = "output";
}

ChatCompletionRequest ChatCompletionRequest::withPrompt(std::string model, std::string instructions,
                                                        std::string prompt, std::optional<double> temperature,
                                                        std::optional<StructuredOutput> structured, Quirks quirks) {
  return ChatCompletionRequest{std::move(model),
                               {{"system", std::move(instructions)}, {"user", std::move(prompt)}},
                               temperature,
                               std::move(structured),
                               quirks};
}

JSONValue ChatCompletionRequest::jsonValue() const {
  // Works on a copy, so the schema is not added to the request's own messages and a second call
  // gives the same body.
  std::vector<Message> sent = messages;
  if (structured && quirks.embedSchema) {
    const std::string text = schemaText(structured->schema);
    auto system = std::find_if(sent.begin(), sent.end(), [](const Message& m) { return m.role == "system"; });
    if (system != sent.end()) {
      system->content += "\n\n" + text;
    } else {
      sent.insert(sent.begin(), Message{"system", text});
    }
  }
  JSONValue::Array wireMessages;
  wireMessages.reserve(sent.size());
  for (auto& message : sent) {
    wireMessages.emplace_back(JSONValue::Object{{"role", std::move(message.role)}, {"content", std::move(message.content)}});
  }
  JSONValue::Object body{{"model", model}, {"messages", std::move(wireMessages)}};
  if (temperature && !quirks.omitTemperature) body.emplace("temperature", *temperature);
  if (structured && !quirks.embedSchema) {
    body.emplace("response_format",
                 JSONValue::Object{{"type", "json_schema"},
                                   {"json_schema", JSONValue::Object{{"name", structured->name},
                                                                     {"strict", true},
                                                                     {"schema", structured->schema}}}});
  }
  return body;
}

std::string ChatCompletionRequest::body() const { return jsonValue().encoded(); }

}  // namespace koravo
