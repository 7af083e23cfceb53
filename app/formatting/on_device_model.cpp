/*
 * Answers prompts with the process's system model, using a fresh session for each call. The shared
 * model is whatever start-up handed over, or else a built-in one that is unavailable. Text comes
 * back as it is, while typed content is passed to the type's `build`.
 */
#include "app/formatting/on_device_model.h"

#include "platform/linux/llm/unavailable_system_language_model.h"

#include <atomic>
#include <stdexcept>

namespace koravo {
namespace {

std::atomic<SystemLanguageModel*> handedOver{nullptr};

// Greedy sampling, with neither a temperature nor a token limit set.
const GenerationOptions kGreedy{true, std::nullopt, std::nullopt};

}  // namespace

SystemLanguageModel& OnDeviceModel::sharedSystemModel() {
  // The acquire pairs with the release in the setter: a thread that sees the pointer also sees the
  // model as it was built before the handover.
  if (SystemLanguageModel* model = handedOver.load(std::memory_order_acquire)) return *model;
  static UnavailableSystemLanguageModel desktop;
  return desktop;
}

void OnDeviceModel::setSharedSystemModel(SystemLanguageModel& model) {
  // An `OnDeviceModel` built earlier keeps the reference it took in its constructor, so the
  // handover has to come before such objects are made.
  handedOver.store(&model, std::memory_order_release);
}

bool OnDeviceModel::isAvailable() { return sharedSystemModel().availability() == SystemModelAvailability::available; }

AppleIntelligenceReadiness OnDeviceModel::readiness() { return readinessFor(sharedSystemModel().availability()); }

QCoro::Task<std::string> OnDeviceModel::respond(std::string instructions, std::string prompt, CancellationToken cancel) {
  if (cancel.isCancelled()) throw CancellationError();
  auto session = model_.makeSession(std::move(instructions));
  std::string answer = co_await session->respond(std::move(prompt), kGreedy);
  // The session does not get the token, so a cancel during generation takes effect only once the
  // answer arrives, which is then discarded.
  if (cancel.isCancelled()) throw CancellationError();
  co_return answer;
}

QCoro::Task<void> OnDeviceModel::generate(GenerableType type, std::string instructions, std::string prompt,
                                          CancellationToken cancel) {
  if (cancel.isCancelled()) throw CancellationError();
  auto session = model_.makeSession(std::move(instructions));
  const JSONValue content = co_await session->respondGenerating(type, std::move(prompt), kGreedy);
  if (cancel.isCancelled()) throw CancellationError();
  if (!type.build(content)) throw std::runtime_error("the model's answer does not fit " + type.name);
}

}  // namespace koravo
