// The dictation session's formatting by language model: sends the rule-formatted transcript to the
// routed model (the on-device formatting service, or the user's chat-completions service) and keeps the
// user's words safe: a missing, empty or drifted answer gives the rule text back. Main thread.
#pragma once

#include "KoravoCore/formatting/formatting_prompt_context.h"
#include "KoravoCore/llm/chat_completion_request.h"
#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"
#include "app/formatting/formatting_service.h"
#include "app/formatting/openai_compatible_model.h"
#include "app/formatting/system_log.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace koravo {

class TandelSettings;

class TranscriptFormatter {
 public:
  // Shorter transcripts are typed at rule speed, without a model call.
  static constexpr std::size_t kMinimumCharacters = 15;

  struct Result {
    std::string text;  // the model's cleaned answer, or the rule text unchanged
    // "整形に失敗（reason）" when the API call failed; for the history entry.
    std::optional<std::string> note;
    friend bool operator==(const Result&, const Result&) = default;
  };

  // `formatter` is the session's on-device formatting service; its lastFailure is written here. API
  // calls time out on `scheduler`.
  TranscriptFormatter(FormattingService& formatter, Scheduler& scheduler, SystemLogSink log = {},
                      OpenAICompatibleModel::LogFn apiLog = {});

  // Formats `text` (the rule-formatted transcript) under the current settings and stored key, with
  // the field's `context` read at the press. Never fails: every failure gives `text` back. A cancelled
  // token aborts the model call and ends with CancellationError.
  QCoro::Task<Result> format(std::string text, const TandelSettings& settings, SecretStore& secrets,
                             std::optional<FormattingPromptContext> context, CancellationToken cancel = {});

  // The messages sent to an API service: the instructions, the prompt's example pair when both parts
  // are there, then the transcript in "<transcription>" tags.
  static std::vector<ChatCompletionRequest::Message> apiMessages(const std::string& instructions,
                                                                 const FormattingPrompt& prompt,
                                                                 const std::string& text);

 private:
  QCoro::Task<std::optional<std::string>> askAPI(std::string instructions, const FormattingPrompt& prompt,
                                                 std::string text, const TandelSettings& settings,
                                                 SecretStore& secrets, CancellationToken cancel);

  FormattingService& formatter_;
  Scheduler& scheduler_;
  SystemLogSink log_;
  OpenAICompatibleModel::LogFn apiLog_;
};

}  // namespace koravo
