// Decides from a rejected request's error whether it is worth sending again with a quirk switched on.
#pragma once

#include "KoravoCore/llm/chat_completion_request.h"
#include "KoravoCore/llm/model_call_error.h"

#include <optional>

namespace koravo {

class ChatCompletionFallback {
 public:
  ChatCompletionFallback() = delete;

  // Only 400 and 422 are retried: without the temperature when the error names it, else with the
  // schema in the system message when the error names the structured output. Each quirk is switched
  // on at most once; none when nothing is left to try.
  static std::optional<ChatCompletionRequest::Quirks> adjusted(ChatCompletionRequest::Quirks current, int status,
                                                               const std::optional<APIErrorBody>& body,
                                                               const ChatCompletionRequest& request);
};

}  // namespace koravo
