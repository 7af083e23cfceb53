// Language-model formatting of a dictation's rule text.
#include "app/dictation/dictation_controller.h"

#include "KoravoCore/formatting/speech_language.h"
#include "app/formatting/model_route.h"
#include "app/shell/tandel_settings.h"

#include <QPointer>

namespace koravo {

void DictationController::prewarmFormatting() {
  TandelSettings& settings = services_.settings;
  if (settings.mode() != TranscriptionMode::formatted) return;
  if (currentModelRoute(settings, services_.secrets, formatter_.isModelAvailable()) != ModelRoute::onDevice()) return;
  const bool english = speechLanguageForLocale(settings.localeIdentifier()) == SpeechLanguage::english;
  const FormattingPrompt& prompt = english ? FormattingPrompt::generalEnglish() : FormattingPrompt::general();
  formatter_.prewarm(FormattingService::makeInstructions(prompt, settings.dictionary(), pendingContext_, english));
}

QCoro::Task<std::string> DictationController::formatTranscript(std::string rulesText) {
  QPointer<DictationController> self(this);
  const CancellationToken cancel;
  formattingTask_ = cancel;
  std::string fallback = rulesText;
  TranscriptFormatter::Result result{fallback, std::nullopt};
  try {
    auto formatting =
        transcriptFormatter_->format(std::move(rulesText), services_.settings, services_.secrets, pendingContext_, cancel);
    result = co_await formatting;
  } catch (const CancellationError&) {
    // The session was discarded or stopped; the caller sees it and types nothing.
  }
  if (!self) co_return fallback;
  if (formattingTask_ == cancel) formattingTask_.reset();
  formatNote_ = result.note;
  std::string text = result.text;
  co_return text;
}

}  // namespace koravo
