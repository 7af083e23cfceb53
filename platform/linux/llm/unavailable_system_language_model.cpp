/*
 * Hands out sessions without complaint and lets each request for an answer fail instead, so
 * callers meet the missing model when they await a response.
 */
#include "platform/linux/llm/unavailable_system_language_model.h"

namespace koravo {
namespace {

class UnavailableSession final : public LanguageModelSession {
 public:
  void prewarm() override {}
  QCoro::Task<std::string> respond(std::string, GenerationOptions) override {
    throw SystemModelUnavailable(SystemModelAvailability::deviceNotEligible);
    // Never reached, but it makes the function a coroutine: the exception is then kept in the task
    // for whoever awaits it, not thrown from the call itself.
    co_return std::string();
  }
  QCoro::Task<JSONValue> respondGenerating(const GenerableType&, std::string, GenerationOptions) override {
    throw SystemModelUnavailable(SystemModelAvailability::deviceNotEligible);
    co_return JSONValue();
  }
};

}  // namespace

SystemModelUnavailable::SystemModelUnavailable(SystemModelAvailability availability)
    : std::runtime_error(failureReason(readinessFor(availability), DisplayLanguage::Japanese)),
      availability_(availability) {}

std::unique_ptr<LanguageModelSession> UnavailableSystemLanguageModel::makeSession(std::string) {
  return std::make_unique<UnavailableSession>();
}

}  // namespace koravo
