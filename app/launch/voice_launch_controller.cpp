/*
 * Narrows spoken text to a link by local matching first and a language model second, and opens the
 * chosen target. resolveLink turns to the model when local matching neither decides nor settles
 * for its fallback, and runs that choice against a timer and the caller's cancellation. All three
 * report to one shared Race, whose first result wakes resolveLink. Without a model answer the
 * local candidates are returned; with one, the chosen numbers are turned into the result. openLink
 * and openApp are independent of this and report failure by throwing.
 */
#include "app/launch/voice_launch_controller.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/log/debug_log.h"
#include "app/formatting/model_route.h"
#include "app/formatting/on_device_model.h"
#include "app/formatting/openai_compatible_model.h"
#include "app/shell/tandel_settings.h"
#include "app/speech/one_shot_event.h"

#include <QCoreApplication>

#include <optional>

namespace koravo::VoiceLaunchController {
namespace {

// Asks up to two questions: which options fit, then, for a single pick, whether that option really
// matches. A rejected pick becomes an empty list, which still counts as an answer from the model.
QCoro::Task<std::vector<long long>> choose(std::shared_ptr<LanguageModelPort> model, std::string optionsJSON,
                                           std::vector<Link> options, std::string text, CancellationToken cancel) {
  QCoro::Task<LinkSelection> selecting =
      model->generate<LinkSelection>(selectionInstructions(), selectionPrompt(optionsJSON, text), cancel);
  const LinkSelection selection = co_await selecting;
  std::vector<long long> numbers = checkedSelection(selection.numbers, options.size());
  // An empty or multiple choice is returned unverified; the second question covers one option at a
  // time.
  if (numbers.size() != 1) co_return numbers;
  // A timed-out or abandoned resolution asks no second question.
  if (cancel.isCancelled()) throw CancellationError();
  // Option numbers start at 1, so 3 reads options[2]. The index is not checked again here, so it
  // relies on checkedSelection, which is given the option count.
  const long long n = numbers.front();
  std::optional<std::string> prompt = verificationPrompt(text, options[static_cast<std::size_t>(n - 1)], n);
  if (!prompt) throw std::invalid_argument("the option cannot be encoded");
  QCoro::Task<LinkVerdict> verifying =
      model->generate<LinkVerdict>(verificationInstructions(), std::move(*prompt), cancel);
  const LinkVerdict verdict = co_await verifying;
  if (verdict.matches) co_return numbers;
  co_return std::vector<long long>{};
}

// Shared by the choice task, the timer and the cancellation callback, so whichever comes late
// still finds it alive. An absent `numbers` means no answer arrived (failure, time-out or
// cancellation); an empty list means the model answered and chose nothing.
struct Race {
  explicit Race(QObject* context) : done(context) {}
  OneShotEvent done;
  bool decided = false;
  std::optional<std::vector<long long>> numbers;  // set when the choice task finished first

  void finish(std::optional<std::vector<long long>> result) {
    if (decided) return;
    // The result is stored before the event is set, so the waiter finds it however soon it
    // resumes.
    decided = true;
    numbers = std::move(result);
    done.set();
  }
};

QCoro::Task<void> runChoice(std::shared_ptr<Race> race, QCoro::Task<std::vector<long long>> choice) {
  try {
    std::vector<long long> numbers = co_await choice;
    race->finish(std::move(numbers));
  } catch (const std::exception& e) {
    // After the race is decided, an error is expected from the cancelled model call and is not
    // logged. Before that, finishing with nothing ends the wait at once rather than at the time
    // limit.
    if (!race->decided) debugLog(std::string("[Links] link choice by the model failed: ") + e.what());
    race->finish(std::nullopt);
  }
}

}  // namespace

ModelFactory defaultModel(Scheduler& scheduler) {
  // The route and settings are read when the factory is called, so a changed setting applies to
  // the next resolution. The scheduler is captured by reference and must outlive the factory.
  return [&scheduler]() -> std::shared_ptr<LanguageModelPort> {
    switch (currentModelRoute(OnDeviceModel::isAvailable()).kind) {
      case ModelRoute::Kind::unavailable: return nullptr;
      case ModelRoute::Kind::onDevice: return std::make_shared<OnDeviceModel>();
      case ModelRoute::Kind::api: {
        const APIConfiguration configuration = TandelSettings::shared().languageModelConfiguration();
        return std::make_shared<OpenAICompatibleModel>(configuration, providerAPIKey(configuration.provider), scheduler);
      }
    }
    return nullptr;
  };
}

QCoro::Task<Result> resolveLink(std::string text, std::vector<Link> links, ModelFactory makeModel, Duration timeLimit,
                                Scheduler& scheduler, CancellationToken cancel, const LaunchMatching::Index* index) {
  const LocalResolution local = index ? resolveLocally(text, links, *index) : resolveLocally(text, links);
  if (local.decided) co_return *local.decided;
  if (cancel.isCancelled()) co_return Result::missing();
  const Result fallback = Result::candidates(local.fallback);
  if (local.fallbackOnly) co_return fallback;

  std::shared_ptr<LanguageModelPort> model = makeModel ? makeModel() : nullptr;
  if (!model) co_return fallback;
  const std::optional<std::string> optionsJSON = linkOptionsJSON(local.fuzzy);
  if (!optionsJSON) co_return fallback;

  auto race = std::make_shared<Race>(QCoreApplication::instance());
  // Separate from `cancel`, so a time-out can abort the model while `cancel` still tells whether
  // the launch itself was abandoned.
  CancellationToken modelCancel;
  // Started first: a model that answers at once wins before any timer runs.
  QCoro::Task<void> choice =
      runChoice(race, choose(model, *optionsJSON, local.fuzzy, local.text, modelCancel));
  const TimerId limit = scheduler.schedule(timeLimit, [race] {
    if (!race->decided) debugLog("[Links] the model did not choose a link within the time limit");
    race->finish(std::nullopt);
  });
  // Abandoning the launch ends the wait at once.
  const CancellationToken::Registration abandoned = cancel.onCancel([race] { race->finish(std::nullopt); });

  OneShotEvent::Awaiter decided = race->done.wait();
  co_await decided;
  scheduler.cancel(limit);
  // The loser is cancelled: a model call still running is aborted, not left to answer into the void.
  modelCancel.cancel();

  // If the 8-second limit passes, numbers is absent and the local candidates are returned; if the
  // session was abandoned, the same absence gives missing.
  if (!race->numbers) co_return cancel.isCancelled() ? Result::missing() : fallback;
  if (cancel.isCancelled()) co_return Result::missing();
  co_return outcome(*race->numbers, local);
}

void openLink(std::string_view url, WorkspacePort& workspace) {
  // What is opened is the normalized address, not the string passed in.
  const std::optional<WebAddress> address = SavedLinkURL::normalize(url);
  if (!address) throw LaunchFailure(Failure::invalidURL);
  if (!workspace.openURL(*address)) throw LaunchFailure(Failure::openFailed);
}

void openApp(const AppLauncher::App& app, WorkspacePort& workspace) {
  // The command is either a refusal or something to launch. Both failures give the user the same
  // text and differ in the log.
  const auto command = DesktopExec::command(app.url, AppLauncher::messagesLocale());
  if (const auto* refusal = std::get_if<DesktopExec::Refusal>(&command)) {
    debugLog("[Links] " + app.url.string() + " not started: " + std::string(DesktopExec::describe(*refusal)));
    throw AppOpenError(localized("アプリを起動できませんでした"));
  }
  if (const auto error = workspace.launch(std::get<DesktopExec::Command>(command))) {
    // The desktop's own words (strerror, in English) are for the log; the user sees the project's text.
    debugLog("[Links] " + app.url.string() + " not started: " + *error);
    throw AppOpenError(localized("アプリを起動できませんでした"));
  }
}

}  // namespace koravo::VoiceLaunchController
