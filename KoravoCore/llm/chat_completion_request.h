// One request to an OpenAI-compatible chat-completions service and its JSON body.
#pragma once

#include "KoravoCore/llm/json_value.h"

#include <optional>
#include <string>
#include <vector>

namespace koravo {

struct ChatCompletionRequest {
  struct Message {
    std::string role;  // "system", "user" or "assistant"
    std::string content;
    friend bool operator==(const Message&, const Message&) = default;
  };

  // A structured answer: a JSON object that follows `schema`.
  struct StructuredOutput {
    // The name keeps ASCII letters, digits, "_" and "-" (any other character becomes "_"), at most 64
    // of them; an empty name becomes "output".
    StructuredOutput(std::string_view name, JSONValue schema);
    std::string name;
    JSONValue schema;
    friend bool operator==(const StructuredOutput&, const StructuredOutput&) = default;
  };

  // What a service refused and the retried request leaves out: the temperature, or the structured
  // output (the schema then goes into the system message).
  struct Quirks {
    bool omitTemperature = false;
    bool embedSchema = false;
    friend bool operator==(const Quirks&, const Quirks&) = default;
  };

  std::string model;
  std::vector<Message> messages;
  std::optional<double> temperature;
  std::optional<StructuredOutput> structured;
  Quirks quirks;

  // The two messages [system: instructions, user: prompt].
  static ChatCompletionRequest withPrompt(std::string model, std::string instructions, std::string prompt,
                                          std::optional<double> temperature,
                                          std::optional<StructuredOutput> structured, Quirks quirks);

  // The body as an object: "model", "messages", and "temperature" and "response_format" when present
  // and not left out by the quirks.
  JSONValue jsonValue() const;
  // jsonValue() written with sorted keys; throws JSONError only for a non-finite temperature.
  std::string body() const;

  friend bool operator==(const ChatCompletionRequest&, const ChatCompletionRequest&) = default;
};

}  // namespace koravo
