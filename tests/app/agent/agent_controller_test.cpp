/*
 * Drives the agent controller with a manual scheduler and a fake key grabber, so time passes and
 * keys are pressed when a test says so. A test starts a wait for a yes or no, usually on a card,
 * and ends it by a direct call, a key, a spoken phrase, the time-out, a newer request or the loss
 * of the card. The wait yields one bool, after which keys and time-out are released. An open card
 * editor suspends both until it closes. The later tests cover refreshing, the registry made on
 * demand and awaiting the answer in a coroutine.
 */
#include "app/agent/agent_controller.h"

#include "platform/fake/fake_key_grabber.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;

class AgentControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    agent.onCardVisibility = [this](bool visible, std::optional<HUDOutcome> outcome) {
      visibility.push_back({visible, std::move(outcome)});
    };
    agent.onEditing = [this](bool editing) { editingReports.push_back(editing); };
  }

  // A card that proposes something and asks for consent.
  std::shared_ptr<AgentCardModel> consentCard(std::optional<std::string> confirmLabel = "送信") {
    auto card = std::make_shared<AgentCardModel>();
    card->setHeading("メッセージを送る");
    // Without a label the card offers nothing to confirm: Return and a spoken yes do nothing,
    // while Escape and a spoken no still cancel.
    card->setConfirmLabel(std::move(confirmLabel));
    card->setCancelLabel("やめる");
    card->setPhase(AgentCardModel::Phase::waiting());
    return card;
  }

  // Shows a card and waits on it; the answer lands in `answers`.
  void ask(std::shared_ptr<AgentCardModel> card, Duration timeout = AgentController::kDecisionTimeout) {
    // The card goes first, since replacing a card that asked cancels its wait. Setting it after
    // waitForDecision could end the new wait at once.
    agent.setCard(std::move(card));
    agent.waitForDecision([this](bool value) { answers.push_back(value); }, timeout);
  }

  struct Visibility {
    bool visible;
    std::optional<HUDOutcome> outcome;
  };

  // The controller uses scheduler and grabber until it is destroyed, so both are declared before
  // it.
  test::ManualScheduler scheduler;
  fake::FakeKeyGrabber grabber;
  // Before the agent, which may still report into them when it goes.
  std::vector<bool> answers;
  std::vector<Visibility> visibility;
  std::vector<bool> editingReports;
  AgentController agent{scheduler, grabber};
};

// resolveDecision ends the whole wait: it calls the callback, releases the keys and drops the
// time-out, which is the one entry in the scheduler. A second call finds no wait and changes
// nothing.
TEST_F(AgentControllerTest, ConfirmAndCancelEndTheWaitOnce) {
  for (const bool value : {true, false}) {
    answers.clear();
    ask(consentCard());
    ASSERT_TRUE(agent.isDecisionWaiting());
    EXPECT_TRUE(grabber.isGrabbing());
    EXPECT_EQ(scheduler.pendingCount(), 1u);

    agent.resolveDecision(value);
    EXPECT_EQ(answers, std::vector<bool>{value});
    EXPECT_FALSE(agent.isDecisionWaiting());
    EXPECT_FALSE(grabber.isGrabbing());       // the keys are given back
    EXPECT_EQ(scheduler.pendingCount(), 0u);  // and the time-out is gone

    // A button pressed after a spoken answer, or a late time-out, finds nothing to answer.
    agent.resolveDecision(!value);
    scheduler.advance(AgentController::kDecisionTimeout * 2);
    EXPECT_EQ(answers, std::vector<bool>{value});
    agent.setCard(nullptr);
  }
}

// The answer false comes at the full duration and not before: nothing after 19 of 20 seconds, then
// the answer with the last one.
TEST_F(AgentControllerTest, TheTimeOutCountsAsCancel) {
  ask(consentCard(), 20s);
  EXPECT_EQ(agent.currentTimeout(), 20s);
  scheduler.advance(19s);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(agent.isDecisionWaiting());
  scheduler.advance(1s);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_FALSE(agent.isDecisionWaiting());
  EXPECT_FALSE(grabber.isGrabbing());

  // The default wait is the controller's own time-out.
  answers.clear();
  agent.waitForDecision([this](bool value) { answers.push_back(value); });
  scheduler.advance(AgentController::kDecisionTimeout - 1ms);
  EXPECT_TRUE(answers.empty());
  scheduler.advance(1ms);
  EXPECT_EQ(answers, std::vector<bool>{false});
}

// A wait in progress is answered with false before the new one takes its place. The second wait
// runs from 20s to 50s. The first one's time-out, due at 30s, would cut it short if it stayed
// scheduled, so the check at 40s expects the second to be waiting still.
TEST_F(AgentControllerTest, ANewerRequestReplacesTheOlderOne) {
  std::vector<std::string> log;
  agent.setCard(consentCard());
  agent.waitForDecision([&](bool value) { log.push_back(std::string("first ") + (value ? "yes" : "no")); }, 30s);
  scheduler.advance(20s);
  agent.waitForDecision([&](bool value) { log.push_back(std::string("second ") + (value ? "yes" : "no")); }, 30s);
  EXPECT_EQ(log, std::vector<std::string>{"first no"});

  // The older time-out no longer runs: the newer wait gets its full time.
  scheduler.advance(20s);
  EXPECT_TRUE(agent.isDecisionWaiting());
  agent.resolveDecision(true);
  EXPECT_EQ(log, (std::vector<std::string>{"first no", "second yes"}));
}

TEST_F(AgentControllerTest, KeysDecideWhileTheCardWaits) {
  struct Case {
    const char* name;
    KeyCode key;
    std::optional<std::string> confirmLabel;
    std::optional<bool> answer;
  };
  const std::vector<Case> cases = {
      {"Return confirms", keycode::returnKey, "送信", true},
      {"keypad Enter confirms", 76, "送信", true},
      {"Escape cancels", keycode::escape, "送信", false},
      {"Return without a confirm button does nothing", keycode::returnKey, std::nullopt, std::nullopt},
      {"Escape cancels without a confirm button", keycode::escape, std::nullopt, false},
      {"an arrow decides nothing", 125, "送信", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    ask(consentCard(c.confirmLabel));
    // press returns true even for a key that decides nothing.
    EXPECT_TRUE(grabber.press(c.key));
    if (c.answer) {
      EXPECT_EQ(answers, std::vector<bool>{*c.answer});
      EXPECT_FALSE(grabber.isGrabbing());
    } else {
      EXPECT_TRUE(answers.empty());
      EXPECT_TRUE(agent.isDecisionWaiting());
    }
    // A case without an answer still has its wait open here. Taking the card away cancels it, and
    // the false this adds to answers is cleared at the top of the next round.
    agent.setCard(nullptr);
  }
}

// The selection stops at both ends instead of wrapping. With three candidates 125 moves it from 0
// to 1 to 2 and leaves it there, and 126 moves it back to 0 and no further.
TEST_F(AgentControllerTest, ArrowsMoveTheChoiceWithinTheCandidates) {
  auto card = consentCard();
  card->setCandidates({{"a", "佐藤", false, false}, {"b", "営業チーム", true, false}, {"c", "鈴木", false, false}});
  ask(card);
  const std::vector<std::pair<KeyCode, int>> steps = {{125, 1}, {125, 2}, {125, 2}, {126, 1}, {126, 0}, {126, 0}};
  for (const auto& [key, selected] : steps) {
    grabber.press(key);
    EXPECT_EQ(card->selected(), selected);
  }
  EXPECT_TRUE(agent.isDecisionWaiting());

  // Without candidates the arrows leave the selection alone.
  auto plain = consentCard();
  ask(plain);
  grabber.press(125);
  EXPECT_EQ(plain->selected(), 0);
}

// A failed grab does not end the wait. keysIntercepted tells that the keys are not taken, and a
// spoken answer still gets through.
TEST_F(AgentControllerTest, KeysThatCannotBeTakenLeaveTheOtherWaysToDecide) {
  grabber.canGrab = false;
  ask(consentCard());
  EXPECT_TRUE(agent.isDecisionWaiting());
  EXPECT_FALSE(agent.keysIntercepted());
  agent.setLanguage(SpeechLanguage::japanese);
  EXPECT_TRUE(agent.handleVoicedDecision("送って"));
  EXPECT_EQ(answers, std::vector<bool>{true});
}

// consumed is what handleVoicedDecision returns. Where it is false the wait goes on, so answer is
// empty in those cases.
struct VoicedCase {
  const char* text;
  SpeechLanguage language;
  bool cardWithConfirm;  // else no card at all
  bool consumed;
  std::optional<bool> answer;
};

class VoicedDecision : public AgentControllerTest, public testing::WithParamInterface<VoicedCase> {};

TEST_P(VoicedDecision, TakesOnlyTheListedAnswers) {
  const VoicedCase& c = GetParam();
  // A wait may run with no card at all. A no is then still taken, but a yes is not, because there
  // is nothing it could confirm.
  if (c.cardWithConfirm) agent.setCard(consentCard());
  agent.waitForDecision([this](bool value) { answers.push_back(value); });
  agent.setLanguage(c.language);
  EXPECT_EQ(agent.handleVoicedDecision(c.text), c.consumed);
  if (c.answer) {
    EXPECT_EQ(answers, std::vector<bool>{*c.answer});
  } else {
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(agent.isDecisionWaiting());
  }
}

constexpr SpeechLanguage ja = SpeechLanguage::japanese;
constexpr SpeechLanguage en = SpeechLanguage::english;

// The near misses mark the limits. キャンセルください is a no, yet キャンセルして passes through unconsumed, and
// 会議の資料を送って ends in an accepted phrase but has other words before it. Spaces and closing
// punctuation do not get in the way, as in 「それで 送って」 and 「OK!」.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoicedDecision,
    testing::Values(
        // Japanese: the whole compact utterance must be one phrase, optionally with 「ください」.
        VoicedCase{"送ってください。", ja, true, true, true}, VoicedCase{"ok", ja, true, true, true},
        VoicedCase{"OK!", ja, true, true, true}, VoicedCase{"それで 送って", ja, true, true, true},
        VoicedCase{"登録して？", ja, true, true, true}, VoicedCase{"お願いします。", ja, true, true, true},
        VoicedCase{"はい", ja, false, false, std::nullopt}, VoicedCase{"キャンセルください", ja, true, true, false},
        VoicedCase{"キャンセルして", ja, true, false, std::nullopt}, VoicedCase{"いいえ", ja, false, true, false},
        VoicedCase{"閉じて、", ja, true, true, false}, VoicedCase{"はい、そうです", ja, true, false, std::nullopt},
        VoicedCase{"送らないで", ja, true, true, false},
        VoicedCase{"会議の資料を送って", ja, true, false, std::nullopt},
        // English: the English rules decide; a yes needs something to confirm.
        VoicedCase{"yes", en, true, true, true}, VoicedCase{"Send it.", en, true, true, true},
        VoicedCase{"yes", en, false, false, std::nullopt}, VoicedCase{"no", en, false, true, false},
        VoicedCase{"cancel please", en, true, true, false},
        VoicedCase{"send the report to Anna", en, true, false, std::nullopt},
        // The language set by the caller decides which rules read the text.
        VoicedCase{"はい", en, true, false, std::nullopt}, VoicedCase{"yes", ja, true, false, std::nullopt}));

// A card on screen that offers nothing to confirm: a spoken yes stays ordinary dictation, a no still cancels.
TEST_F(AgentControllerTest, AYesNeedsACardThatOffersAConfirm) {
  const struct {
    const char* text;
    SpeechLanguage language;
    bool consumed;
  } cases[] = {{"はい", SpeechLanguage::japanese, false}, {"OK", SpeechLanguage::japanese, false},
               {"yes", SpeechLanguage::english, false}, {"いいえ", SpeechLanguage::japanese, true},
               {"no", SpeechLanguage::english, true}};
  for (const auto& c : cases) {
    answers.clear();
    ask(consentCard(std::nullopt));
    agent.setLanguage(c.language);
    EXPECT_EQ(agent.handleVoicedDecision(c.text), c.consumed) << c.text;
    EXPECT_EQ(answers, c.consumed ? std::vector<bool>{false} : std::vector<bool>{}) << c.text;
    EXPECT_EQ(agent.isDecisionWaiting(), !c.consumed) << c.text;
    // Ends the wait that an unconsumed yes left open; after a consumed no it finds nothing to
    // answer.
    agent.resolveDecision(false);
    agent.setCard(nullptr);
  }
}

// resolveDecision closes an open editor before it calls the callback, so code acting on the answer
// reads final fields: 定例（変更） after a confirm, the snapshot's 定例 after a cancel.
TEST_F(AgentControllerTest, AConfirmKeepsEditsAndACancelRestoresThemBeforeTheAnswer) {
  const WallTime nine = WallTime{} + std::chrono::hours(24 * 20000 + 9);
  for (const bool confirm : {true, false}) {
    auto card = consentCard("登録");
    card->setEditKind(AgentCardModel::EditKind::event);
    card->setEditTitle("定例");
    card->setEditStart(nine);
    card->setEditEnd(nine + 1h);
    agent.setCard(card);
    card->beginEditing();
    ASSERT_TRUE(card->editing());
    card->setEditTitle("定例（変更）");

    std::optional<std::string> titleSeen;
    // Starts as true, so the check below holds only if the callback saw the editor closed.
    bool editingSeen = true;
    answers.clear();
    agent.waitForDecision([&](bool value) {
      answers.push_back(value);
      titleSeen = card->editTitle();
      editingSeen = card->editing();
    });
    agent.resolveDecision(confirm);
    ASSERT_EQ(answers, std::vector<bool>{confirm});
    EXPECT_FALSE(editingSeen);
    EXPECT_EQ(titleSeen, confirm ? "定例（変更）" : "定例");
    agent.setCard(nullptr);
  }
}

// The controller holds the keys while a wait is open and the editor is closed. Opening the editor
// releases them, and closing it takes them back because the wait still runs.
TEST_F(AgentControllerTest, TheEditorHasTheKeysWhileItIsOpen) {
  auto card = consentCard();
  card->setEditKind(AgentCardModel::EditKind::message);
  ask(card);
  ASSERT_TRUE(grabber.isGrabbing());

  card->beginEditing();
  EXPECT_FALSE(grabber.isGrabbing());
  EXPECT_EQ(editingReports, std::vector<bool>{true});

  card->endEditing(true);
  EXPECT_TRUE(grabber.isGrabbing());
  EXPECT_EQ(editingReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(agent.isDecisionWaiting());

  // A decision that arrives while editing closes the editor and leaves no key taken, without taking them
  // again on the way.
  card->beginEditing();
  // An ordinary close during a wait grabs the keys again, as above. The close that belongs to a
  // decision must not, and the unchanged count proves it where isGrabbing alone could not.
  const int grabs = grabber.grabCount;
  agent.resolveDecision(true);
  EXPECT_EQ(grabber.grabCount, grabs);
  EXPECT_FALSE(card->editing());
  EXPECT_FALSE(grabber.isGrabbing());
  EXPECT_EQ(editingReports, (std::vector<bool>{true, false, true, false}));
}

// Typing into the card for longer than the wait must not throw the edits away; the wait has its full time again
// once the editor closes.
TEST_F(AgentControllerTest, TheTimeOutWaitsWhileTheEditorIsOpen) {
  auto card = consentCard();
  card->setEditKind(AgentCardModel::EditKind::message);
  ask(card, 20s);
  // The editor opens after 15 of 20 seconds. Closing it starts a full 20 seconds, not the 5 that
  // were left, so 19 seconds later there is still no answer.
  scheduler.advance(15s);
  card->beginEditing();
  scheduler.advance(AgentController::kDecisionTimeout * 3);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(agent.isDecisionWaiting());

  card->endEditing(true);
  scheduler.advance(19s);
  EXPECT_TRUE(answers.empty());
  scheduler.advance(1s);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(scheduler.pendingCount(), 0u);

  // A wait that begins with the editor already open starts its time-out when the editor closes.
  answers.clear();
  // The time-out ended the wait but left the card in place, so its editor can open again. The new
  // wait finds it open and schedules nothing yet.
  card->beginEditing();
  agent.waitForDecision([this](bool value) { answers.push_back(value); }, 20s);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  card->endEditing(false);
  scheduler.advance(20s);
  EXPECT_EQ(answers, std::vector<bool>{false});
}

// The card already has a listener when setCard runs, and the controller has to listen beside it,
// not in its place.
TEST_F(AgentControllerTest, TheCardKeepsItsOwnEditingListener) {
  auto card = consentCard();
  card->setEditKind(AgentCardModel::EditKind::mail);
  std::vector<bool> own;
  card->onEditingChanged = [&](bool editing) { own.push_back(editing); };
  agent.setCard(card);
  card->beginEditing();
  EXPECT_EQ(own, std::vector<bool>{true});
  EXPECT_EQ(editingReports, std::vector<bool>{true});

  // Once the card is taken away the agent hears nothing more of it; the card's own listener still does.
  agent.setCard(nullptr);
  // The test's own shared_ptr keeps the card alive after the controller lets go of it.
  card->endEditing(true);
  EXPECT_EQ(own, (std::vector<bool>{true, false}));
  EXPECT_EQ(editingReports, std::vector<bool>{true});
}

// Reports come when a card appears where none was and when the card goes without a successor;
// removing it twice adds nothing. The outcome is the leaving card's doneOutcome at that moment, so
// it may be set long after setCard.
TEST_F(AgentControllerTest, TellsWhenACardAppearsAndGoes) {
  auto first = consentCard();
  agent.setCard(first);
  auto second = consentCard();
  agent.setCard(second);  // replaced, not gone
  second->doneOutcome = HUDOutcome::of(HUDOutcome::Kind::sent);
  agent.setCard(nullptr);
  agent.setCard(nullptr);
  ASSERT_EQ(visibility.size(), 2u);
  EXPECT_TRUE(visibility[0].visible);
  EXPECT_EQ(visibility[0].outcome, std::nullopt);
  EXPECT_FALSE(visibility[1].visible);
  EXPECT_EQ(visibility[1].outcome, HUDOutcome::of(HUDOutcome::Kind::sent));
}

// An answer belongs to the card that asked. Replacing that card ends the wait with false, so a
// confirm meant for one card cannot fall on the next.
TEST_F(AgentControllerTest, TakingAwayTheCardThatAskedCancels) {
  ask(consentCard());
  agent.setCard(consentCard());
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_FALSE(grabber.isGrabbing());
}

// Setting the same progress text again gives no signal, so three calls make two changes.
TEST_F(AgentControllerTest, PublishesItsLines) {
  int changes = 0;
  QObject::connect(&agent, &AgentController::changed, [&] { ++changes; });
  agent.setProgress("カレンダーを確認しています");
  agent.setProgress("カレンダーを確認しています");
  agent.setUnderstanding("明日10時の予定を作成");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(agent.progress(), "カレンダーを確認しています");
  EXPECT_EQ(agent.understanding(), "明日10時の予定を作成");
}

// The first refresh comes one interval after the start, not at once. After 29 + 61 = 90 seconds it
// has run at 30, 60 and 90.
TEST_F(AgentControllerTest, RefreshesEveryIntervalUntilStopped) {
  int refreshes = 0;
  agent.startRefresh(30s, [&] { ++refreshes; });
  scheduler.advance(29s);
  EXPECT_EQ(refreshes, 0);
  scheduler.advance(61s);
  EXPECT_EQ(refreshes, 3);

  // A refresh may stop the refreshing from within.
  agent.startRefresh(10s, [&] {
    ++refreshes;
    agent.stopRefresh();
  });
  // Starting again replaced the 30 second refreshing, which would have run twice more in this
  // minute. The new callback runs once and stops itself, so the count goes from 3 to 4.
  scheduler.advance(60s);
  EXPECT_EQ(refreshes, 4);
  EXPECT_FALSE(agent.isRefreshing());
  EXPECT_EQ(scheduler.pendingCount(), 0u);

  {
    // Destroying a controller cancels its refresh; the shared scheduler would otherwise still hold
    // a call for it.
    AgentController released(scheduler, grabber);
    released.startRefresh(10s, [&] { ++refreshes; });
  }
  scheduler.advance(60s);
  EXPECT_EQ(refreshes, 4);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// registry() calls the factory on the first request and hands out the same object afterwards. A
// controller built without a factory returns null, which callers have to allow for.
TEST(AgentControllerRegistry, IsMadeOnFirstUseOnly) {
  test::ManualScheduler scheduler;
  fake::FakeKeyGrabber grabber;
  test::TempDir dir;
  // The registry is built on *defaults, so this is declared before the agent and outlives it.
  auto defaults = DefaultsStore::forDomain("agent.registry.test", dir.path());
  int made = 0;
  AgentController agent(scheduler, grabber, [&] {
    ++made;
    return std::make_unique<ConnectorRegistry>(*defaults, ConnectorRegistry::Lists{});
  });
  EXPECT_EQ(made, 0);
  ConnectorRegistry* registry = agent.registry();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(agent.registry(), registry);
  EXPECT_EQ(made, 1);

  AgentController unconnected(scheduler, grabber);
  EXPECT_EQ(unconnected.registry(), nullptr);
}

// Both parameters are references kept across the suspension. The agent is not touched after the
// co_await, which matters when its own destruction resumes this coroutine; sent must still exist
// then.
QCoro::Task<void> sendAfterConsent(AgentController& agent, std::vector<std::string>& sent) {
  const bool confirmed = co_await agent.decision(10s);
  if (confirmed) sent.push_back("message");
}

TEST(AgentControllerAwait, AnOperationAwaitsTheAnswer) {
  test::ManualScheduler scheduler;
  fake::FakeKeyGrabber grabber;
  std::vector<std::string> sent;
  {
    AgentController agent(scheduler, grabber);
    auto card = std::make_shared<AgentCardModel>();
    card->setConfirmLabel("送信");
    agent.setCard(card);

    // The returned task is dropped. The coroutine has already run up to the wait and goes on when
    // the answer comes, here inside press().
    sendAfterConsent(agent, sent);
    EXPECT_TRUE(agent.isDecisionWaiting());
    grabber.press(keycode::returnKey);
    EXPECT_EQ(sent, std::vector<std::string>{"message"});

    // Timed out: nothing is sent.
    sendAfterConsent(agent, sent);
    scheduler.advance(10s);
    EXPECT_EQ(sent.size(), 1u);

    // A released agent answers a waiting operation with cancel rather than leaving it hanging.
    sendAfterConsent(agent, sent);
  }
  // The third wait was answered with false on release, so the count stays at one.
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_FALSE(grabber.isGrabbing());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace koravo
