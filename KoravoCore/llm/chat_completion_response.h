// Takes the answer text, or the JSON object inside it, out of a chat-completions response body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class ChatCompletionResponse {
 public:
  ChatCompletionResponse() = delete;

  // The first choice's message text, untrimmed. Throws ModelCallError: refused for a non-empty
  // refusal, truncated when the answer hit the length limit, invalidResponse when the body is not JSON
  // or holds no text that is more than white space.
  static std::string content(std::string_view body);
  // The JSON object that the text is, or the span from its first "{" to its last "}" when that is one.
  static std::optional<std::string> jsonObject(std::string_view text);
  // content() then jsonObject(); invalidResponse when no object is found.
  static std::string structuredJSON(std::string_view body);
};

}  // namespace koravo
