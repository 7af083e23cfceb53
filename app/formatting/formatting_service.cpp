/*
 * Runs a transcript through the on-device model and strips the formatting tags from its answer.
 * `prewarm` may leave one prepared session together with the instructions it was made for; the
 * next `format` that finds the model available either takes it or discards it. Failures are logged
 * and come back as no value rather than as exceptions from the model.
 */
#include "app/formatting/formatting_service.h"

#include "KoravoCore/formatting/formatting_answer.h"
#include "KoravoCore/formatting/formatting_prompt_instructions.h"
#include "KoravoCore/text/utf8.h"
#include "app/formatting/on_device_model.h"

#include <algorithm>

namespace koravo {

FormattingService::FormattingService(SystemLanguageModel* model, SystemLogSink log)
    : model_(model ? *model : OnDeviceModel::sharedSystemModel()), log_(log ? std::move(log) : systemErrorLog()) {}

std::string FormattingService::makeInstructions(const FormattingPrompt& prompt,
                                                const std::vector<DictionaryEntry>& dictionary,
                                                const std::optional<FormattingPromptContext>& context, bool english) {
  return FormattingPromptInstructions::make(prompt, dictionary, context, english);
}

void FormattingService::prewarm(std::string instructions) {
  // The instructions are still needed after this call: they are stored below as the key that
  // `format` compares.
  auto session = model_.makeSession(instructions);
  session->prewarm();
  warmedInstructions_ = std::move(instructions);
  warmedSession_ = std::move(session);
}

int FormattingService::maximumResponseTokens(std::string_view text) {
  // Doubling happens in 64 bits and the clamp comes before the narrowing to int. 50 characters
  // give 100, raised to 200; 300 give 600; 700 give 1400, cut to 1200.
  const auto characters = static_cast<long long>(text::graphemeCount(text));
  return static_cast<int>(std::clamp(characters * 2, 200LL, 1200LL));
}

QCoro::Task<std::optional<std::string>> FormattingService::format(std::string instructions, std::string text) {
  if (model_.availability() != SystemModelAvailability::available) {
    log_("Formatting", "the on-device model is not available");
    co_return std::nullopt;
  }
  std::unique_ptr<LanguageModelSession> session;
  // A session is bound to its instructions, so only an exact match may use the prepared one.
  if (warmedSession_ && warmedInstructions_ == instructions) session = std::move(warmedSession_);
  else session = model_.makeSession(instructions);
  // Cleared before the await, so another formatting that starts while this one waits cannot pick
  // up the same session or a stale key.
  warmedSession_.reset();
  warmedInstructions_.reset();

  // The limit is computed here because `text` is moved away in the call below.
  const GenerationOptions options{false, 0.2, maximumResponseTokens(text)};
  std::string answer;
  try {
    answer = co_await session->respond(std::move(text), options);
  } catch (const std::exception& error) {
    log_("Formatting", std::string("on-device model formatting failed: ") + error.what());
    co_return std::nullopt;
  }
  std::optional<std::string> cleaned = stripFormattingTags(answer);
  co_return cleaned;
}

}  // namespace koravo
