/*
 * Calls a chat-completions service and returns its answer as text or as a typed value. `respond`
 * and `generate` build the messages, `send` keeps one deadline over up to three requests, and
 * `perform` carries out a single HTTP exchange. When the service refuses a request, `send` may
 * change the request's quirks and try again; the quirks that worked are remembered per endpoint
 * and model for later calls. Transport problems and refused requests surface as `ModelCallError`,
 * a cancel as `CancellationError`.
 */
#include "app/formatting/openai_compatible_model.h"

#include "KoravoCore/llm/chat_completion_fallback.h"
#include "KoravoCore/llm/chat_completion_response.h"
#include "KoravoCore/llm/json_schema_cleanup.h"
#include "KoravoCore/llm/model_call_error.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/text/utf8.h"
#include "app/support/guarded_reply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <map>
#include <mutex>

namespace koravo {
namespace {

// Endpoint and model -> the quirks of the last request that succeeded there; lives for the process.
class QuirksCache {
 public:
  static QuirksCache& shared() {
    static QuirksCache cache;
    return cache;
  }
  ChatCompletionRequest::Quirks read(const std::string& key) {
    std::lock_guard guard(mutex_);
    const auto it = entries_.find(key);
    // An endpoint and model not seen before start with default quirks. The result is a copy, so
    // the lock is not held while a request runs.
    return it == entries_.end() ? ChatCompletionRequest::Quirks{} : it->second;
  }
  void store(const std::string& key, ChatCompletionRequest::Quirks quirks) {
    std::lock_guard guard(mutex_);
    entries_[key] = quirks;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, ChatCompletionRequest::Quirks> entries_;
};

}  // namespace

OpenAICompatibleModel::OpenAICompatibleModel(APIConfiguration configuration, std::optional<std::string> apiKey,
                                             Scheduler& scheduler, LogFn log)
    : configuration_(std::move(configuration)), scheduler_(scheduler), log_(std::move(log)) {
  // Trimming can leave an empty key; `makeRequest` then sends no Authorization header, as for a
  // server that needs none.
  if (apiKey) apiKey_ = text::trimmed(*apiKey);
  if (!log_) log_ = debugLogSink();
}

QNetworkRequest OpenAICompatibleModel::makeRequest(const QUrl& url) const {
  QNetworkRequest request = GuardedReply::withoutRedirects(QNetworkRequest(url));
  request.setRawHeader("Content-Type", "application/json");
  if (apiKey_ && !apiKey_->empty()) request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(*apiKey_));
  if (configuration_.provider == APIProvider::openRouter) request.setRawHeader("X-Title", "Koravo Voice");
  return request;
}

QCoro::Task<OpenAICompatibleModel::Exchange> OpenAICompatibleModel::perform(QUrl url, QByteArray body,
                                                                            Duration timeLeft, CancellationToken cancel) {
  if (cancel.isCancelled()) throw CancellationError();
  GuardedReply exchange(makeRequest(url), body, scheduler_, timeLeft);
  // The cancel may come from any thread; the abort itself happens on this one.
  const auto registration = cancel.onCancel([&exchange] {
    // Queued to the exchange's context object, so the abort runs on that object's thread, and Qt
    // drops a call still pending when the context is destroyed. The lambda holds `exchange` by
    // reference and relies on this.
    QMetaObject::invokeMethod(&exchange.context(), [&exchange] { exchange.abort(); }, Qt::QueuedConnection);
  });
  auto done = exchange.finished();
  co_await done;

  const QNetworkReply& reply = exchange.reply();
  // Checked before the transport failure, because the abort itself ends the exchange and would
  // otherwise be reported as a network error.
  if (cancel.isCancelled()) throw CancellationError();
  if (const std::optional<TransportFailure> failure = exchange.transportFailure()) {
    switch (*failure) {
      // Reports the fixed overall limit, not `timeLeft`, which is shorter on a retry.
      case TransportFailure::timedOut: throw ModelCallError::timeout(ModelCallError::kTimeoutSeconds);
      case TransportFailure::brokenOff: throw ModelCallError(ModelCallError::Code::invalidResponse);
      case TransportFailure::unreachable:
      case TransportFailure::cancelled: throw ModelCallError(ModelCallError::Code::network);
    }
  }
  if (exchange.tooLarge()) throw ModelCallError(ModelCallError::Code::invalidResponse);
  // A reply without a status code carried no HTTP answer. Error statuses such as 400 are returned,
  // not thrown, because `send` needs their body to choose a fallback.
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw ModelCallError(ModelCallError::Code::invalidResponse);
  co_return Exchange{status.toInt(), exchange.body()};
}

QCoro::Task<std::string> OpenAICompatibleModel::send(std::vector<ChatCompletionRequest::Message> messages,
                                                     std::optional<double> temperature,
                                                     std::optional<ChatCompletionRequest::StructuredOutput> structured,
                                                     CancellationToken cancel) {
  const auto address = configuration_.chatCompletionsURL();
  // Fails before any network traffic when the address or the configuration cannot be used.
  if (!address || !configuration_.isUsable()) throw ModelCallError(ModelCallError::Code::invalidConfiguration);
  const QUrl url(QString::fromStdString(*address));
  // The model is part of the key because two models behind one address can accept different
  // parameters.
  const std::string cacheKey = *address + "|" + configuration_.resolvedModel();
  // Starting from the remembered quirks spares a later call the refusals that an earlier one
  // already worked through.
  ChatCompletionRequest request{configuration_.resolvedModel(), std::move(messages), temperature,
                                std::move(structured), QuirksCache::shared().read(cacheKey)};
  // Set once, outside the loop, so retries share the time instead of renewing it: if the first
  // request takes 5 s, the second gets `kTimeout` less 5 s.
  const TimePoint deadline = scheduler_.now() + kTimeout;
  for (int retries = 0;; ++retries) {
    const Duration timeLeft = deadline - scheduler_.now();
    if (timeLeft <= Duration::zero()) throw ModelCallError::timeout(ModelCallError::kTimeoutSeconds);
    // Rebuilt on each pass, since a fallback may have changed the quirks.
    const std::string body = request.body();
    const Exchange exchange = co_await perform(url, QByteArray::fromStdString(body), timeLeft, cancel);
    // A view into this pass's exchange, valid only until the pass ends; the successful return
    // therefore copies it.
    const std::string_view answer(exchange.body.constData(), static_cast<std::size_t>(exchange.body.size()));
    if (exchange.status >= 200 && exchange.status <= 299) {
      // Stored only after a 2xx status, so an adjustment that did not help is never remembered.
      QuirksCache::shared().store(cacheKey, request.quirks);
      co_return std::string(answer);
    }
    const auto error = APIErrorBody::parse(answer);
    // Only the status and the error's type and code are logged, with "-" for a missing one; the
    // rest of the service's answer stays out of the log.
    log_("[API] 失敗 status=" + std::to_string(exchange.status) + " type=" +
         (error && error->type ? *error->type : std::string("-")) + " code=" +
         (error && error->code ? *error->code : std::string("-")));
    // Passes 0 and 1 may adjust and continue; pass 2, the third request, throws on failure. When
    // no adjustment fits, the error is thrown at once, whatever number of retries is left.
    if (retries < 2) {
      if (auto quirks = ChatCompletionFallback::adjusted(request.quirks, exchange.status, error, request)) {
        request.quirks = *quirks;
        continue;
      }
    }
    throw ModelCallError::from(exchange.status, error);
  }
}

QCoro::Task<std::string> OpenAICompatibleModel::respond(std::string instructions, std::string prompt,
                                                        CancellationToken cancel) {
  std::vector<ChatCompletionRequest::Message> messages;
  messages.push_back({"system", std::move(instructions)});
  messages.push_back({"user", std::move(prompt)});
  // Temperature 0 asks for the least varied answer; without a structured output the model replies
  // in free text.
  const std::string body = co_await send(std::move(messages), 0.0, std::nullopt, cancel);
  co_return ChatCompletionResponse::content(body);
}

QCoro::Task<void> OpenAICompatibleModel::generate(GenerableType type, std::string instructions, std::string prompt,
                                                  CancellationToken cancel) {
  ChatCompletionRequest::StructuredOutput structured(type.name, JSONSchemaCleanup::cleaned(type.schema));
  std::vector<ChatCompletionRequest::Message> messages;
  messages.push_back({"system", std::move(instructions)});
  messages.push_back({"user", std::move(prompt)});
  const std::string body = co_await send(std::move(messages), 0.0, std::move(structured), cancel);
  // Two layers are unpacked: the message content from the service's response, then the JSON object
  // from that content.
  const auto object = ChatCompletionResponse::jsonObject(ChatCompletionResponse::content(body));
  if (!object) throw ModelCallError(ModelCallError::Code::invalidResponse);
  const auto content = JSONValue::fromJSONData(*object);
  // Content that is not JSON and JSON that `build` rejects end in the same error. The log line
  // names the type but not the content, which may hold the user's text.
  if (!content || !type.build(*content)) {
    log_("[API] 型に読めなかった（" + type.name + "）");
    throw ModelCallError(ModelCallError::Code::invalidResponse);
  }
}

}  // namespace koravo
