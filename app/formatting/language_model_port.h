// The one way the application asks a language model for text or for a typed value: the on-device model
// or the user's OpenAI-compatible service. Main thread; both fail by throwing.
#pragma once

#include "KoravoCore/llm/generable.h"
#include "KoravoCore/support/cancellation_token.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace koravo {

class LanguageModelPort {
 public:
  virtual ~LanguageModelPort() = default;

  // True when the model runs outside this computer (callers allow it more time).
  virtual bool isRemote() const = 0;
  // The answer to `prompt` under `instructions` (the system text). A cancelled token ends the call
  // with CancellationError.
  virtual QCoro::Task<std::string> respond(std::string instructions, std::string prompt,
                                           CancellationToken cancel = {}) = 0;
  // Asks for content of `type`'s schema and hands it to `type.build`; throws when it does not fit.
  virtual QCoro::Task<void> generate(GenerableType type, std::string instructions, std::string prompt,
                                     CancellationToken cancel = {}) = 0;

  template <Generable T>
  QCoro::Task<T> generate(std::string instructions, std::string prompt, CancellationToken cancel = {}) {
    std::optional<T> value;
    co_await generate(GenerableType::of(value), std::move(instructions), std::move(prompt), std::move(cancel));
    co_return std::move(*value);
  }
};

}  // namespace koravo
