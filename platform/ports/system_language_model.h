// The operating system's on-device language model: its availability, and sessions that answer a prompt
// under fixed instructions. This desktop has none; the port lets the services above run unchanged.
#pragma once

#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/llm/generable.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace koravo {

struct GenerationOptions {
  bool greedy = false;  // else the model's default sampling
  std::optional<double> temperature;
  std::optional<int> maximumResponseTokens;
  friend bool operator==(const GenerationOptions&, const GenerationOptions&) = default;
};

// One conversation with the model; answers throw the model's own errors.
class LanguageModelSession {
 public:
  virtual ~LanguageModelSession() = default;
  // Loads what the first answer needs ahead of time.
  virtual void prewarm() = 0;
  virtual QCoro::Task<std::string> respond(std::string prompt, GenerationOptions options) = 0;
  // The generated content for `type`'s schema (the schema included in the prompt).
  virtual QCoro::Task<JSONValue> respondGenerating(const GenerableType& type, std::string prompt,
                                                   GenerationOptions options) = 0;
};

class SystemLanguageModel {
 public:
  virtual ~SystemLanguageModel() = default;
  virtual SystemModelAvailability availability() const = 0;
  // A session without tools under `instructions`.
  virtual std::unique_ptr<LanguageModelSession> makeSession(std::string instructions) = 0;
};

}  // namespace koravo
