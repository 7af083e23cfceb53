// Applies a spoken instruction to the selected text: a rule edit without a model, a refusal of
// requests that are not edits, or a rewrite by the routed language model raced against a time-out and
// checked before it may replace the selection. Never fails: every failure is an outcome with a reason.
// Main thread.
#pragma once

#include "KoravoCore/formatting/speech_language.h"
#include "KoravoCore/formatting/vocabulary_term.h"
#include "KoravoCore/insertion/selection_editor_intent.h"
#include "KoravoCore/llm/model_routing.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"
#include "app/formatting/language_model_port.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {
class TandelSettings;
}

namespace koravo::SelectionEditor {

struct Outcome {
  std::string text;  // the replacement when applied, else the selection unchanged
  bool applied = false;
  std::optional<std::string> reason;
  std::string intent;  // "rule", "refused" or the intent's name
  std::optional<std::string> candidate;  // a model answer the checks refused

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

inline constexpr std::string_view kTimedOut = "時間切れ";
inline constexpr std::string_view kUnchanged = "変更なし";
inline constexpr std::string_view kGenerationFailed = "生成に失敗: ";
inline constexpr std::string_view kCancelled = "取り消された";

// The model wrote nothing usable for a compose request.
class ComposeError : public std::exception {
 public:
  enum class Code { noFragment };
  explicit ComposeError(Code code = Code::noFragment) : code_(code) {}
  Code code() const { return code_; }
  std::string description() const;
  const char* what() const noexcept override { return "足す言葉を書けなかった"; }
  friend bool operator==(const ComposeError& a, const ComposeError& b) { return a.code_ == b.code_; }

 private:
  Code code_;
};

// What an edit reads from the application when it needs a model.
struct Environment {
  std::function<ModelRoute()> route;
  std::function<std::unique_ptr<LanguageModelPort>(ModelRoute)> makeModel;
  std::function<std::string()> readinessMessage;
  Scheduler* scheduler = nullptr;  // the time-out's clock
  std::function<int()> month;      // 1…12, for seasonal greetings
};

// Over the settings and stored keys as they are at each call; API calls log their "[API]" lines to `apiLog`.
Environment applicationEnvironment(const TandelSettings& settings, SecretStore& secrets, Scheduler& scheduler,
                                   LogSink apiLog = {});

// 10 s, plus 10 s for a compose request, plus 10 s for a model outside this computer.
Duration timeout(Intent intent, bool remote);

// A cancelled token aborts the model call; the outcome then carries kCancelled.
QCoro::Task<Outcome> edit(std::string selection, std::string instruction, std::vector<VocabularyTerm> terms,
                          SpeechLanguage language, Environment environment, CancellationToken cancel = {});

// The model step: the cleaned, post-processed answer. Throws the model's error, ComposeError or
// CancellationError.
QCoro::Task<std::string> rewrite(Intent intent, std::string selection, std::string instruction,
                                 std::vector<VocabularyTerm> terms, LanguageModelPort& model, SpeechLanguage language,
                                 int month, CancellationToken cancel);
// None sends the edit to the general rewrite.
QCoro::Task<std::optional<std::string>> composeJapanese(std::string selection, std::string instruction,
                                                        std::vector<VocabularyTerm> terms, LanguageModelPort& model,
                                                        int month, CancellationToken cancel);
QCoro::Task<std::optional<std::string>> composeEnglish(std::string selection, std::string instruction,
                                                       std::vector<VocabularyTerm> terms, LanguageModelPort& model,
                                                       CancellationToken cancel);
// The polite business form of `text`, or `text` itself when the model's answer fails the checks.
QCoro::Task<std::string> politeRewrite(std::string text, std::string termsLine, LanguageModelPort& model,
                                       CancellationToken cancel);

}  // namespace koravo::SelectionEditor
