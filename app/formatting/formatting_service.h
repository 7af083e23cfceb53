// Formats a transcript with the on-device language model. A session can be prepared at the key press,
// while the user still speaks, and is used by the next formatting with the same instructions. Main
// thread; the dictation session owns one for its whole life.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/formatting/formatting_prompt.h"
#include "KoravoCore/formatting/formatting_prompt_context.h"
#include "app/formatting/system_log.h"
#include "platform/ports/system_language_model.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class FormattingService {
 public:
  // `model` defaults to the process's on-device model; `log` to the system log.
  explicit FormattingService(SystemLanguageModel* model = nullptr, SystemLogSink log = {});

  // The prompt's system text, the dictionary terms and the field's context, in English wording when
  // `english` is true.
  static std::string makeInstructions(const FormattingPrompt& prompt, const std::vector<DictionaryEntry>& dictionary,
                                      const std::optional<FormattingPromptContext>& context, bool english);

  // Prepares a session for `instructions`, replacing any earlier one.
  void prewarm(std::string instructions);
  // The model's answer without the formatting tags, trimmed (possibly empty); none when the model is
  // unavailable (logged) or failed (logged). A prepared session serves at most one formatting.
  QCoro::Task<std::optional<std::string>> format(std::string instructions, std::string text);

  // Twice the text's characters, at least 200 and at most 1200.
  static int maximumResponseTokens(std::string_view text);

  // Whether the on-device model can answer now.
  bool isModelAvailable() const { return model_.availability() == SystemModelAvailability::available; }
  // Whether this machine can never have the on-device model: its absence is no failure.
  bool isModelAbsent() const { return model_.availability() == SystemModelAvailability::deviceNotEligible; }

  bool hasWarmedSession() const { return warmedSession_ != nullptr; }

  // The reason of the last failed formatting through an API service; kept by the dictation session.
  const std::optional<std::string>& lastFailure() const { return lastFailure_; }
  void setLastFailure(std::optional<std::string> reason) { lastFailure_ = std::move(reason); }

 private:
  SystemLanguageModel& model_;
  SystemLogSink log_;
  std::unique_ptr<LanguageModelSession> warmedSession_;
  std::optional<std::string> warmedInstructions_;
  std::optional<std::string> lastFailure_;
};

}  // namespace koravo
