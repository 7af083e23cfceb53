// The first-run guide's trial on the headless desktop: the real hotkey, flite's voice in the microphone
// and PocketSphinx, with another application's window open behind the guide. The words must reach the
// guide's trial page and nothing else; a trial cut short by closing the guide leaves nothing behind.
#include "KoravoCore/settings/settings_keys.h"
#include "app/onboarding/onboarding_session.h"
#include "tests/integration/dictation/dictation_desktop.h"
#include "ui/onboarding/onboarding_content.h"
#include "ui/onboarding/onboarding_window.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

class OnboardingTrial : public DictationEndToEnd {
 protected:
  // The application's guide opens on its trial page in front of `target` and takes the key presses.
  void openGuideOnTrial() {
    app->services.store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
    guide = &app->composed.onboarding();
    guide->show(app->controller);
    ASSERT_NE(guide->session(), nullptr);
    ASSERT_EQ(guide->session()->progress().step, OnboardingStep::trial);
    ASSERT_TRUE(pumpUntil([&] { return guide->window() && guide->window()->isActiveWindow(); }, 10s))
        << "the guide never became the active window";
  }

  std::string trialResult() {
    auto* label = guide->content()->findChild<QLabel*>(QStringLiteral("onboarding.trial.result"));
    return label ? label->text().toStdString() : "<no result label>";
  }

  OnboardingWindow* guide = nullptr;
};

TEST_F(OnboardingTrial, SpokenWordsReachTheTrialPageAndNoOtherWindow) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  PasteWindow target;
  ASSERT_TRUE(target.start(QStringLiteral("behind the guide")));
  ASSERT_TRUE(desktop.waitForFront(target.pid()));
  ASSERT_NO_FATAL_FAILURE(startApplication());
  ASSERT_NO_FATAL_FAILURE(openGuideOnTrial());

  ASSERT_TRUE(keys.press(keycode::rightOption));
  ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
  ASSERT_TRUE(app->controller.activeTrial.has_value()) << "the press was not taken as a trial";
  ASSERT_NO_FATAL_FAILURE(say(kSentence));
  ASSERT_TRUE(keys.release(keycode::rightOption));

  ASSERT_TRUE(pumpUntil([&] { return guide->session() && !guide->session()->trial().empty() &&
                                     app->controller.state() == State::idle; }, 20s))
      << app->lastError();
  const std::string heard = guide->session()->trial();
  EXPECT_LT(wordErrorRate(kSentence, heard), 0.25) << "heard \"" << heard << "\"";
  EXPECT_TRUE(guide->session()->progress().trialSucceeded);
  EXPECT_EQ(trialResult(), heard);
  EXPECT_TRUE(guide->content()->nextButton()->isEnabled());
  pumpUntil([] { return false; }, 500ms);
  EXPECT_EQ(fieldText(target), "") << "the trial typed into another window";
  EXPECT_TRUE(savedHistory().empty()) << "a trial is no dictation of the history";
}

TEST_F(OnboardingTrial, ClosingTheGuideDuringATrialDiscardsTheRecording) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop());
  PasteWindow target;
  ASSERT_TRUE(target.start(QStringLiteral("behind the guide")));
  ASSERT_TRUE(desktop.waitForFront(target.pid()));
  ASSERT_NO_FATAL_FAILURE(startApplication());
  ASSERT_NO_FATAL_FAILURE(openGuideOnTrial());

  ASSERT_TRUE(keys.press(keycode::rightOption));
  ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
  ASSERT_NO_FATAL_FAILURE(say(kSentence));
  guide->close();
  ASSERT_TRUE(keys.release(keycode::rightOption));

  ASSERT_TRUE(pumpUntil([&] { return app->controller.state() == State::idle; }, 20s)) << app->lastError();
  pumpUntil([] { return false; }, 500ms);
  EXPECT_EQ(guide->window(), nullptr);
  EXPECT_FALSE(app->controller.onboardingCapture);
  EXPECT_EQ(fieldText(target), "") << "the discarded words were typed";
  EXPECT_TRUE(savedHistory().empty()) << "the discarded trial was kept";
  EXPECT_TRUE(app->logged("[DC] Esc で録音を捨てた")) << "the recording was not discarded";

  // Reopened, the guide starts a new trial with nothing in it.
  guide->show(app->controller);
  ASSERT_NE(guide->session(), nullptr);
  EXPECT_EQ(guide->session()->trial(), "");
  EXPECT_EQ(guide->session()->progress(), (OnboardingProgress{OnboardingStep::trial, false, false}));
}

}  // namespace
}  // namespace koravo::test
