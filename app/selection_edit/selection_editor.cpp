#include "app/selection_edit/selection_editor.h"

#include "KoravoCore/formatting/english_edit_rules.h"
#include "KoravoCore/formatting/english_typo_filter.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/insertion/compose_frames.h"
#include "KoravoCore/insertion/selection_edit_rules.h"
#include "KoravoCore/insertion/selection_editor_checks.h"
#include "KoravoCore/insertion/selection_editor_prompts.h"
#include "KoravoCore/insertion/typo_fix_merge.h"
#include "KoravoCore/llm/model_call_error.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"
#include "app/formatting/model_route.h"
#include "app/formatting/on_device_model.h"
#include "app/formatting/openai_compatible_model.h"
#include "app/shell/tandel_settings.h"

#include <ctime>

namespace koravo::SelectionEditor {
namespace {

using namespace std::chrono_literals;
using text::FixedPattern;

// One model call, its answer cleaned; a cancelled token ends it.
QCoro::Task<std::string> ask(LanguageModelPort& model, std::string instructions, std::string prompt,
                             CancellationToken cancel) {
  if (cancel.isCancelled()) throw CancellationError();
  auto call = model.respond(std::move(instructions), std::move(prompt), cancel);
  std::string answer = co_await call;
  if (cancel.isCancelled()) throw CancellationError();
  co_return cleanOutput(answer);
}

// A short model-written line to put around the selection.
QCoro::Task<std::string> fragment(LanguageModelPort& model, std::string selection, std::string question,
                                  std::vector<VocabularyTerm> terms, CancellationToken cancel) {
  static const FixedPattern endsSentence(u"[。.!！?？]$");
  static constexpr std::size_t kLongestFragment = 120;
  auto call = ask(model, requestInstructions(terms, selection), requestPrompt(selection, question), cancel);
  std::string answer = co_await call;
  if (!selection.empty()) {
    for (std::size_t at; (at = answer.find(selection)) != std::string::npos;) answer.erase(at, selection.size());
  }
  std::string piece = ComposeFrames::cleanFragment(answer);
  if (piece.empty() || text::graphemeCount(piece) > kLongestFragment || overlap(piece, selection) >= 0.6) {
    throw ComposeError();
  }
  if (!text::found(endsSentence, piece)) piece += "。";
  co_return piece;
}

Outcome unchangedOutcome(const std::string& selection, std::optional<std::string> reason, Intent intent) {
  return Outcome{selection, false, std::move(reason), std::string(intentName(intent)), std::nullopt};
}

int monthOf(WallTime when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_mon + 1;
}

}  // namespace

std::string ComposeError::description() const { return localized("足す言葉を書けなかった"); }

Environment applicationEnvironment(const TandelSettings& settings, SecretStore& secrets, Scheduler& scheduler,
                                   LogSink apiLog) {
  Environment environment;
  environment.route = [&settings, &secrets] { return currentModelRoute(settings, secrets, OnDeviceModel::isAvailable()); };
  environment.makeModel = [&settings, &secrets, &scheduler,
                           apiLog](ModelRoute route) -> std::unique_ptr<LanguageModelPort> {
    if (route.kind == ModelRoute::Kind::onDevice) return std::make_unique<OnDeviceModel>();
    if (route.kind != ModelRoute::Kind::api) return nullptr;
    const APIConfiguration configuration = settings.languageModelConfiguration();
    return std::make_unique<OpenAICompatibleModel>(configuration, providerAPIKey(configuration.provider, secrets),
                                                   scheduler, apiLog);
  };
  environment.readinessMessage = [&settings] {
    return modelReadinessMessage(settings, OnDeviceModel::readiness(), currentDisplayLanguage());
  };
  environment.scheduler = &scheduler;
  environment.month = [&scheduler] { return monthOf(scheduler.wallNow()); };
  return environment;
}

Duration timeout(Intent intent, bool remote) {
  Duration limit = 10s;
  if (intent == Intent::compose) limit += 10s;
  if (remote) limit += 10s;
  return limit;
}

QCoro::Task<Outcome> edit(std::string selection, std::string instruction, std::vector<VocabularyTerm> terms,
                          SpeechLanguage language, Environment environment, CancellationToken cancel) {
  const bool english = language == SpeechLanguage::english;
  const std::optional<std::string> ruled = english ? EnglishEditRules::apply(instruction, selection)
                                                   : SelectionEditRules::apply(instruction, selection);
  if (ruled) co_return Outcome{*ruled, true, std::nullopt, "rule", std::nullopt};
  if (std::optional<std::string> refusal = refusalReason(instruction, language)) {
    co_return Outcome{selection, false, std::move(refusal), "refused", std::nullopt};
  }
  const Intent intent = english ? englishIntent(instruction) : japaneseIntent(instruction);

  const ModelRoute route = environment.route ? environment.route() : ModelRoute::unavailable();
  std::unique_ptr<LanguageModelPort> model;
  if (route.kind != ModelRoute::Kind::unavailable && environment.makeModel) model = environment.makeModel(route);
  if (!model) {
    co_return unchangedOutcome(selection, environment.readinessMessage ? environment.readinessMessage() : std::string(),
                               intent);
  }

  // The first to finish wins: the rewrite, or the time-out, which cancels the model call on the wire.
  const CancellationToken modelCancel;
  const auto timedOut = std::make_shared<bool>(false);
  const auto forward = cancel.onCancel([modelCancel] { modelCancel.cancel(); });
  std::optional<TimerId> timer;
  if (environment.scheduler) {
    timer = environment.scheduler->schedule(timeout(intent, model->isRemote()), [modelCancel, timedOut] {
      *timedOut = true;
      modelCancel.cancel();
    });
  }
  const int month = environment.month ? environment.month() : 1;
  std::optional<std::string> output;
  std::optional<std::string> failure;
  bool cancelledByTimeout = false;
  try {
    auto rewriting = rewrite(intent, selection, instruction, terms, *model, language, month, modelCancel);
    output = co_await rewriting;
  } catch (const CancellationError&) {
    cancelledByTimeout = *timedOut;
    if (!cancelledByTimeout) failure = std::string(kCancelled);
  } catch (const ModelCallError& error) {
    // The client's own time-out is the same answer to the user: the model did not answer in time.
    if (error.code() == ModelCallError::Code::timeout) {
      cancelledByTimeout = true;
    } else {
      failure = std::string(kGenerationFailed) + error.description();
    }
  } catch (const ComposeError& error) {
    failure = std::string(kGenerationFailed) + error.description();
  } catch (const std::exception& error) {
    failure = std::string(kGenerationFailed) + unexpectedErrorText(error, "[Edit] the rewrite failed");
  }
  if (timer && environment.scheduler) environment.scheduler->cancel(*timer);

  if (cancelledByTimeout) co_return unchangedOutcome(selection, std::string(kTimedOut), intent);
  if (failure) co_return unchangedOutcome(selection, failure, intent);
  if (std::optional<std::string> problem = outputProblem(*output, intent, selection, instruction, language)) {
    Outcome rejected = unchangedOutcome(selection, std::move(problem), intent);
    rejected.candidate = *output;
    co_return rejected;
  }
  if (*output == selection) co_return unchangedOutcome(selection, std::string(kUnchanged), intent);
  co_return Outcome{*output, true, std::nullopt, std::string(intentName(intent)), std::nullopt};
}

QCoro::Task<std::string> rewrite(Intent intent, std::string selection, std::string instruction,
                                 std::vector<VocabularyTerm> terms, LanguageModelPort& model, SpeechLanguage language,
                                 int month, CancellationToken cancel) {
  const PathChoice choice = choosePath(intent, selection, instruction, language);
  Intent generalIntent = intent;
  switch (choice.path) {
    case RewritePath::englishCompose: {
      auto composing = composeEnglish(selection, choice.instruction, terms, model, cancel);
      std::optional<std::string> composed = co_await composing;
      if (composed) co_return *composed;
      generalIntent = Intent::compose;
      break;
    }
    case RewritePath::japaneseCompose: {
      auto composing = composeJapanese(selection, choice.instruction, terms, model, month, cancel);
      std::optional<std::string> composed = co_await composing;
      if (composed) co_return *composed;
      generalIntent = Intent::compose;
      break;
    }
    case RewritePath::englishTypoFix: {
      auto call = ask(model, englishTypoFixInstructions(terms, selection), selection, cancel);
      const std::string answer = co_await call;
      co_return EnglishTypoFilter::apply(selection, answer);
    }
    case RewritePath::japaneseTypoFix: {
      auto call = ask(model, japaneseTypoFixInstructions(), selection, cancel);
      const std::string answer = co_await call;
      co_return mergeTypoFixes(selection, answer);
    }
    case RewritePath::general: break;
  }

  auto call = ask(model, generalInstructions(generalIntent, selection, choice.instruction, terms, language), selection,
                  cancel);
  const std::string answer = co_await call;
  if (generalIntent != Intent::bullets || choice.englishOnEnglish) co_return answer;

  // A list the model made of a listing sentence is rebuilt from the selection's own words.
  const std::vector<std::string> items = listItems(answer);
  if (std::optional<std::string> rebuilt = rebuildList(selection, items)) co_return *rebuilt;
  if (items.size() < 2 && japaneseShare(selection) >= 0.1) {
    auto second = ask(model, bulletsSecondPassInstructions(), selection, cancel);
    const std::string listed = co_await second;
    if (std::optional<std::string> rebuilt = rebuildList(selection, listItems(listed))) co_return *rebuilt;
  }
  co_return answer;
}

QCoro::Task<std::string> politeRewrite(std::string text, std::string termsLine, LanguageModelPort& model,
                                       CancellationToken cancel) {
  auto call = ask(model, std::string(kJapaneseDocument) + std::string(kPoliteJapanese) + termsLine, text, cancel);
  std::string answer = co_await call;
  if (outputProblem(answer, Intent::polite, text, "", SpeechLanguage::japanese)) co_return text;
  co_return answer;
}

QCoro::Task<std::optional<std::string>> composeJapanese(std::string selection, std::string instruction,
                                                        std::vector<VocabularyTerm> terms, LanguageModelPort& model,
                                                        int month, CancellationToken cancel) {
  static const FixedPattern cannotAnswer(u"(わかりません|分かりません|できません)");
  static constexpr std::size_t kLongestTitle = 40;
  const ComposeKind kind(instruction);
  if (japaneseShare(selection) < 0.1 && kind != ComposeKind::Case::explain) co_return std::nullopt;
  const std::string termsLine = japaneseTermsLine(terms, selection, false);

  switch (kind.kind) {
    case ComposeKind::Case::reply: {
      auto call = ask(model, replyInstructions(instruction, terms, selection), selection, cancel);
      std::string answer = co_await call;
      co_return answer;
    }
    case ComposeKind::Case::explain: {
      auto call = ask(model, requestInstructions(terms, selection),
                      requestPrompt(selection, explainQuestion(instruction)), cancel);
      const std::string answer = co_await call;
      if (answer.empty() || answer == selection || japaneseShare(answer) < 0.3 || text::found(cannotAnswer, answer)) {
        throw ComposeError();
      }
      co_return selection + "\n\n" + answer;
    }
    case ComposeKind::Case::title: {
      const bool subject = instruction.find("件名") != std::string::npos;
      auto call = ask(model, requestInstructions(terms, selection), requestPrompt(selection, titleQuestion(subject)),
                      cancel);
      const std::string answer = co_await call;
      const std::string title = ComposeFrames::cleanFragment(answer.substr(0, answer.find('\n')));
      if (title.empty() || text::graphemeCount(title) > kLongestTitle) throw ComposeError();
      co_return ComposeFrames::titled(title, selection, subject);
    }
    case ComposeKind::Case::letter: {
      auto polite = politeRewrite(selection, termsLine, model, cancel);
      const std::string body = co_await polite;
      co_return ComposeFrames::letter(body, month);
    }
    case ComposeKind::Case::email: {
      const ComposeFrames::Recipient recipient = ComposeFrames::recipient(selection);
      auto polite = politeRewrite(recipient.rest, termsLine, model, cancel);
      const std::string body = co_await polite;
      co_return ComposeFrames::email(body, recipient.name, ComposeFrames::wantsSeasonal(instruction), month);
    }
    case ComposeKind::Case::post: {
      auto call = ask(model, postInstructions(instruction, terms, selection), selection, cancel);
      std::string answer = co_await call;
      co_return answer;
    }
    case ComposeKind::Case::expand: {
      auto call = ask(model, requestInstructions(terms, selection),
                      requestPrompt(selection, expandQuestion(instruction)), cancel);
      std::string answer = co_await call;
      co_return answer;
    }
    case ComposeKind::Case::free: {
      auto call = ask(model, requestInstructions(terms, selection), requestPrompt(selection, freeQuestion(instruction)),
                      cancel);
      std::string answer = co_await call;
      co_return answer;
    }
    case ComposeKind::Case::frame: {
      std::optional<std::string> opening;
      std::optional<std::string> closing;
      if (kind.opening) {
        opening = ComposeFrames::literal(instruction, true);
        if (!opening && ComposeFrames::wantsSeasonal(instruction)) opening = ComposeFrames::seasonalGreeting(month);
        if (!opening) {
          auto writing = fragment(model, selection, openingQuestion(instruction), terms, cancel);
          opening = co_await writing;
        }
      }
      if (kind.closing) {
        closing = ComposeFrames::literal(instruction, false);
        if (!closing) {
          auto writing = fragment(model, selection, closingQuestion(instruction), terms, cancel);
          closing = co_await writing;
        }
      }
      co_return ComposeFrames::framed(selection, opening, closing);
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> composeEnglish(std::string selection, std::string instruction,
                                                       std::vector<VocabularyTerm> terms, LanguageModelPort& model,
                                                       CancellationToken cancel) {
  static const FixedPattern refusal(u"^(I'm sorry|I cannot|I can't|As an AI)", UREGEX_CASE_INSENSITIVE);
  const std::optional<EnglishEditCommand> command = EnglishEditCommand::parse(instruction);
  if (command == EnglishEditCommand::explain) {
    auto call = ask(model, explainEnglishInstructions(terms, selection), explainEnglishPrompt(selection, instruction),
                    cancel);
    const std::string answer = co_await call;
    if (answer.empty() || answer == selection || japaneseShare(answer) >= 0.3 || text::found(refusal, answer)) {
      throw ComposeError();
    }
    co_return selection + "\n\n" + answer;
  }
  if (command == EnglishEditCommand::email) {
    const ComposeFrames::Recipient recipient = ComposeFrames::englishRecipient(selection);
    auto call = ask(model, politeEnglishInstructions(terms, selection), recipient.rest, cancel);
    const std::string answer = co_await call;
    const bool refused = outputProblem(answer, Intent::polite, recipient.rest, "", SpeechLanguage::english).has_value();
    co_return ComposeFrames::englishEmail(refused ? recipient.rest : answer, recipient.name);
  }
  co_return std::nullopt;
}

}  // namespace koravo::SelectionEditor
