// The language model of the operating system behind the model port. This desktop has none, so the
// shared system model reports itself unavailable (device not eligible) unless start-up hands over
// another one.
#pragma once

#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "app/formatting/language_model_port.h"
#include "platform/ports/system_language_model.h"

namespace koravo {

class OnDeviceModel final : public LanguageModelPort {
 public:
  explicit OnDeviceModel(SystemLanguageModel& model = sharedSystemModel()) : model_(model) {}

  // The one system model of the process.
  static SystemLanguageModel& sharedSystemModel();
  // Start-up hands over the platform's model; `model` must outlive every later use.
  static void setSharedSystemModel(SystemLanguageModel& model);

  // True exactly when the shared model says it is available.
  static bool isAvailable();
  static AppleIntelligenceReadiness readiness();

  bool isRemote() const override { return false; }
  // A new session per call under `instructions`, greedy sampling; the model's errors pass unchanged.
  QCoro::Task<std::string> respond(std::string instructions, std::string prompt, CancellationToken cancel = {}) override;
  QCoro::Task<void> generate(GenerableType type, std::string instructions, std::string prompt,
                             CancellationToken cancel = {}) override;
  using LanguageModelPort::generate;

 private:
  SystemLanguageModel& model_;
};

}  // namespace koravo
