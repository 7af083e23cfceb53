// The agent attached to a dictation session: the next utterance answers a waiting card, the agent's turns land in the
// history, and its card editor takes the HUD window's keyboard.
#include "app/agent/agent_controller.h"
#include "tests/app/dictation/dictation_fixture.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/recording_hud.h"

#include <QSignalSpy>

namespace koravo::test {
namespace {

class AgentDictationTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    controller->agent = &agent;
    makeReady();
  }
  void TearDown() override {
    DictationFixture::TearDown();
    agent.setCard(nullptr);
  }

  std::shared_ptr<AgentCardModel> waitOnCard() {
    auto card = std::make_shared<AgentCardModel>();
    card->setHeading("Send to Anna");
    card->setConfirmLabel("Send");
    card->setCancelLabel("Cancel");
    card->setEditKind(AgentCardModel::EditKind::message);
    agent.setCard(card);
    agent.waitForDecision([this](bool value) { answers.push_back(value); });
    return card;
  }

  AgentController agent{scheduler, platform.grabber};
  std::vector<bool> answers;
};

TEST_F(AgentDictationTest, TheNextUtteranceAnswersTheWaitingCard) {
  struct Case {
    const char* said;
    std::optional<bool> answer;
  };
  const std::vector<Case> cases = {{"yes", true}, {"cancel", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    answers.clear();
    waitOnCard();
    ASSERT_TRUE(dictate(c.said));
    EXPECT_EQ(agent.language(), SpeechLanguage::english);
    EXPECT_EQ(answers, std::vector<bool>{*c.answer});
    // Consumed: nothing typed, nothing recorded, no outcome.
    EXPECT_EQ(field->value, "");
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(controller->hudOutcome(), std::nullopt);
    EXPECT_FALSE(agent.isDecisionWaiting());
    // The card is still on screen, so the HUD stays with it.
    EXPECT_TRUE(controller->hudVisible());
  }
}

TEST_F(AgentDictationTest, AnythingElseIsDictatedAsUsual) {
  waitOnCard();
  ASSERT_TRUE(dictate("see you at noon"));
  EXPECT_NE(field->value, "");
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(agent.isDecisionWaiting());

  // With no decision waiting even a yes is ordinary dictation.
  agent.resolveDecision(false);
  answers.clear();
  field->value = std::string();
  ASSERT_TRUE(dictate("yes"));
  EXPECT_NE(field->value, "");
  EXPECT_TRUE(answers.empty());
}

TEST_F(AgentDictationTest, TurnsAreRecordedUnlessATrialRuns) {
  ASSERT_TRUE(agent.record);
  agent.record("send anna the notes", "Sent to Anna", "メッセージ");
  ASSERT_EQ(entries().size(), 1u);
  const HistoryEntry& entry = entries().front();
  EXPECT_EQ(entry.kind, HistoryEntry::Kind::agent);
  EXPECT_EQ(entry.heard, "send anna the notes");
  EXPECT_EQ(entry.text, "Sent to Anna");
  EXPECT_EQ(entry.note, "メッセージ");
  EXPECT_EQ(entry.original, std::nullopt);
  EXPECT_FALSE(entry.hasAudio);

  controller->activeTrial = DictationController::TrialTarget{Uuid::random(), [] {}, [](const std::string&) {}};
  agent.record("x", "y", "z");
  EXPECT_EQ(entries().size(), 1u);
  controller->activeTrial.reset();

  // Nothing is recorded once the session is gone.
  controller.reset();
  agent.record("x", "y", "z");
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(AgentDictationTest, TheCardEditorTakesTheHUDKeyboardWhileOpen) {
  HUDPanel panel{scheduler,
                 HUDPanel::Desktop{[] { return QPoint(10, 10); },
                                   [] {
                                     return std::vector<HUDPanel::Screen>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
                                   }}};
  RecordingHUDPresenter presenter(*controller, panel, &agent);
  QSignalSpy spy(controller.get(), &DictationController::agentEditingChanged);

  auto card = waitOnCard();
  card->beginEditing();  // no window yet: nothing to hand the keyboard to
  card->endEditing(true);
  EXPECT_EQ(spy.count(), 2);

  panel.show(new QWidget);
  ASSERT_NE(panel.window(), nullptr);
  EXPECT_FALSE(panel.window()->acceptsKeyboard());
  card->beginEditing();
  EXPECT_TRUE(panel.window()->acceptsKeyboard());
  EXPECT_FALSE(platform.grabber.isGrabbing());  // Return and the arrows belong to the editor now
  agent.resolveDecision(true);
  EXPECT_FALSE(panel.window()->acceptsKeyboard());
  EXPECT_EQ(answers, std::vector<bool>{true});
  ASSERT_EQ(spy.count(), 4);
  EXPECT_EQ(spy.at(3).at(0).toBool(), false);
}

TEST_F(AgentDictationTest, CardVisibilityIsHeardWithoutEffect) {
  ASSERT_TRUE(agent.onCardVisibility);
  const bool wasVisible = controller->hudVisible();
  waitOnCard();
  agent.setCard(nullptr);
  EXPECT_EQ(controller->hudVisible(), wasVisible);
  EXPECT_EQ(answers, std::vector<bool>{false});
}

}  // namespace
}  // namespace koravo::test
