/*
 * Picks the next quirk to switch on by searching the error's text for words that name a part of
 * the request.
 */
#include "KoravoCore/llm/chat_completion_fallback.h"

namespace koravo {

std::optional<ChatCompletionRequest::Quirks> ChatCompletionFallback::adjusted(ChatCompletionRequest::Quirks current,
                                                                              int status,
                                                                              const std::optional<APIErrorBody>& body,
                                                                              const ChatCompletionRequest& request) {
  if (status != 400 && status != 422) return std::nullopt;
  // Without an error body the text is empty, no word matches, and nothing is retried.
  const std::string text = body ? body->matchingText() : std::string();
  const auto mentions = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
  // A quirk already on is carried over: if the temperature is refused first and the schema next,
  // the results are {true, false} and then {true, true}.
  if (request.temperature && !current.omitTemperature && mentions("temperature")) {
    return ChatCompletionRequest::Quirks{true, current.embedSchema};
  }
  if (request.structured && !current.embedSchema &&
      (mentions("response_format") || mentions("json_schema") || mentions("structured") || mentions("schema"))) {
    return ChatCompletionRequest::Quirks{current.omitTemperature, true};
  }
  return std::nullopt;
}

}  // namespace koravo
