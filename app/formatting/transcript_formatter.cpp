/*
 * Decides whether a transcript goes to a model, sends it down one of two routes and judges the
 * answer. format() picks the route from the settings, the stored key and the on-device model's
 * availability, then gets an optional candidate from askAPI() or from the on-device service. That
 * service's lastFailure also carries the reason of an API failure back to format() for the note. A
 * candidate replaces the transcript only when it is not blank and has not drifted too far;
 * otherwise the text comes back unchanged.
 */
#include "app/formatting/transcript_formatter.h"

#include "KoravoCore/formatting/formatting_answer.h"
#include "KoravoCore/formatting/speech_language.h"
#include "KoravoCore/formatting/transcript_cleaner.h"
#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/llm/chat_completion_response.h"
#include "KoravoCore/llm/model_call_error.h"
#include "KoravoCore/text/utf8.h"
#include "app/formatting/model_route.h"
#include "app/shell/tandel_settings.h"

namespace koravo {
namespace {

constexpr double kTemperature = 0.3;

std::string providerLabel(APIProvider provider) {
  switch (provider) {
    case APIProvider::openAI: return "OpenAI";
    case APIProvider::openRouter: return "OpenRouter";
    case APIProvider::custom: return "Custom Endpoint";
  }
  return "Custom Endpoint";
}

std::string transcriptionPrompt(const std::string& text) { return "<transcription>\n" + text + "\n</transcription>"; }

}  // namespace

TranscriptFormatter::TranscriptFormatter(FormattingService& formatter, Scheduler& scheduler, SystemLogSink log,
                                         OpenAICompatibleModel::LogFn apiLog)
    : formatter_(formatter), scheduler_(scheduler), log_(log ? std::move(log) : systemErrorLog()),
      apiLog_(std::move(apiLog)) {}

std::vector<ChatCompletionRequest::Message> TranscriptFormatter::apiMessages(const std::string& instructions,
                                                                             const FormattingPrompt& prompt,
                                                                             const std::string& text) {
  std::vector<ChatCompletionRequest::Message> messages{{"system", instructions}};
  // With either half of the example missing, both are left out and the list has two messages
  // instead of four.
  if (!prompt.fewShotUser.empty() && !prompt.fewShotAssistant.empty()) {
    messages.push_back({"user", prompt.fewShotUser});
    messages.push_back({"assistant", prompt.fewShotAssistant});
  }
  messages.push_back({"user", transcriptionPrompt(text)});
  return messages;
}

QCoro::Task<TranscriptFormatter::Result> TranscriptFormatter::format(std::string text, const TandelSettings& settings,
                                                                     SecretStore& secrets,
                                                                     std::optional<FormattingPromptContext> context,
                                                                     CancellationToken cancel) {
  // Counted in graphemes, not bytes, so Japanese text is measured like Latin text: 14 characters
  // return here, 15 go on.
  if (text::graphemeCount(text) < kMinimumCharacters) co_return Result{text, std::nullopt};

  const ModelRoute route = currentModelRoute(settings, secrets, formatter_.isModelAvailable());
  const bool english = speechLanguageForLocale(settings.localeIdentifier()) == SpeechLanguage::english;
  const FormattingPrompt& prompt = english ? FormattingPrompt::generalEnglish() : FormattingPrompt::general();
  // Cleared before either route runs, so the note built below cannot report an earlier
  // transcript's failure.
  formatter_.setLastFailure(std::nullopt);
  const std::string instructions = FormattingService::makeInstructions(prompt, settings.dictionary(), context, english);

  std::optional<std::string> candidate;
  if (route.usesAPI()) {
    candidate = co_await askAPI(instructions, prompt, text, settings, secrets, cancel);
  } else if (formatter_.isModelAbsent()) {
    // No model is there to fail: the rules' text is the whole result.
    co_return Result{text, std::nullopt};
  } else {
    candidate = co_await formatter_.format(instructions, text);
    // The on-device call takes no token, so a cancel during it is noticed only here; on the API
    // route send() throws by itself.
    if (cancel.isCancelled()) throw CancellationError();
  }

  std::optional<std::string> note;
  // askAPI() stores its reason in the same place, so this serves both routes; a reason X becomes
  // "整形に失敗（X）".
  if (const auto& reason = formatter_.lastFailure()) {
    note = ReasonLocalizer::fill(localized("整形に失敗（%@）"), {*reason});
  }
  // Whitespace alone counts as no answer, but an accepted candidate is returned untrimmed.
  if (!candidate || text::trimmed(*candidate).empty()) {
    log_("DictationController", "formatting failed — using the transcript as-is");
    co_return Result{text, note};
  }
  if (TranscriptCleaner::divergedTooMuch(*candidate, text)) {
    log_("DictationController", "formatting drifted from what was said — using the transcript as-is");
    co_return Result{text, note};
  }
  co_return Result{*candidate, note};
}

// Turns a ModelCallError or JSONError into a stored reason, a log line and nullopt, which format()
// answers with the original text. CancellationError is not caught here, so it ends format() as
// well.
QCoro::Task<std::optional<std::string>> TranscriptFormatter::askAPI(std::string instructions,
                                                                    const FormattingPrompt& prompt, std::string text,
                                                                    const TandelSettings& settings,
                                                                    SecretStore& secrets, CancellationToken cancel) {
  const APIConfiguration configuration = settings.languageModelConfiguration();
  // A custom server may need no key; the empty key then sends no Authorization header.
  const std::string key = providerAPIKey(configuration.provider, secrets).value_or("");
  // Built anew for each call, so a changed setting or key applies from the next transcript; it
  // lives in the coroutine frame until the answer is in.
  OpenAICompatibleModel model(configuration, key, scheduler_, apiLog_);
  std::string reason;
  try {
    const std::string body = co_await model.send(apiMessages(instructions, prompt, text), kTemperature, std::nullopt, cancel);
    std::optional<std::string> candidate = stripFormattingTags(ChatCompletionResponse::content(body));
    co_return candidate;
  } catch (const ModelCallError& error) {
    reason = error.description();
  } catch (const JSONError& error) {
    reason = unexpectedErrorText(error, "[Formatting] the request could not be written");
  }
  formatter_.setLastFailure(reason);
  log_("Formatting", "Formatting error (" + providerLabel(configuration.provider) + "): " + reason);
  co_return std::nullopt;
}

}  // namespace koravo
