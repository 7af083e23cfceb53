// Client of an OpenAI-compatible chat-completions service (OpenAI, OpenRouter or the user's own server)
// with the user's key: posts one request, retries a refused one with other quirks, remembers which
// quirks an endpoint and model accept, and turns every failure into a ModelCallError. Main thread.
#pragma once

#include "KoravoCore/llm/api_configuration.h"
#include "KoravoCore/llm/chat_completion_request.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/clock.h"
#include "app/formatting/language_model_port.h"

#include <QNetworkRequest>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class OpenAICompatibleModel final : public LanguageModelPort {
 public:
  using LogFn = LogSink;

  // A call, its retries included, must end within this time from its start, or it is aborted and fails as
  // a time-out. A reply body past the cap of outside services is aborted and fails as an invalid response.
  static constexpr Duration kTimeout = std::chrono::seconds(15);

  // The key is trimmed; none stays none and sends no Authorization header. The time-out runs on
  // `scheduler`; `log` receives the "[API]" lines (the debug log by default), which never hold a
  // prompt, an answer or the key.
  OpenAICompatibleModel(APIConfiguration configuration, std::optional<std::string> apiKey, Scheduler& scheduler,
                        LogFn log = {});

  const APIConfiguration& configuration() const { return configuration_; }

  // The body of a successful answer. Throws ModelCallError, or CancellationError when `cancel` fired
  // (the request is then aborted on the wire).
  QCoro::Task<std::string> send(std::vector<ChatCompletionRequest::Message> messages, std::optional<double> temperature,
                                std::optional<ChatCompletionRequest::StructuredOutput> structured,
                                CancellationToken cancel = {});

  // The POST to `url` with this client's headers: the JSON content type, the key as a bearer token when
  // there is one, the application's title for OpenRouter. Redirects are not followed.
  QNetworkRequest makeRequest(const QUrl& url) const;

  bool isRemote() const override { return true; }
  QCoro::Task<std::string> respond(std::string instructions, std::string prompt, CancellationToken cancel = {}) override;
  QCoro::Task<void> generate(GenerableType type, std::string instructions, std::string prompt,
                             CancellationToken cancel = {}) override;
  using LanguageModelPort::generate;

 private:
  struct Exchange {
    int status = 0;
    QByteArray body;
  };
  QCoro::Task<Exchange> perform(QUrl url, QByteArray body, Duration timeLeft, CancellationToken cancel);

  APIConfiguration configuration_;
  std::optional<std::string> apiKey_;
  Scheduler& scheduler_;
  LogFn log_;
};

}  // namespace koravo
