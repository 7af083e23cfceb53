/*
 * Pins down how the HUD's inputs become a status, and how that status becomes a text, an icon and,
 * for an outcome, a hide delay. The first test feeds hudStatus() with inputs to which several
 * rules could apply, so the order of the rules shows in the result. The second takes ready-made
 * statuses and checks what is displayed for them.
 */
#include "app/dictation/hud_model.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using State = HUDInputs::State;

// Sets only the state and the mode; the rows that need further flags switch them on afterwards.
HUDInputs inputs(State state, HUDMode mode = HUDMode::dictation) {
  HUDInputs in;
  in.state = state;
  in.hudMode = mode;
  return in;
}

TEST(HUDModel, StatusFollowsTheControllerFirstRuleFirst) {
  struct Case {
    const char* name;
    HUDInputs in;
    HUDStatus status;
  };
  // Recording, restarting and already carrying an outcome: the restart has to win, so the result
  // is preparing and not done.
  HUDInputs restarting = inputs(State::recording);
  restarting.waitingToRestartMicrophone = true;
  restarting.hudOutcome = HUDOutcome::of(HUDOutcome::Kind::inserted);
  HUDInputs done = inputs(State::idle);
  done.hudOutcome = HUDOutcome::failed("x");
  HUDInputs heard = inputs(State::recording, HUDMode::search);
  heard.hasPCM = true;
  // Copied from heard so that noVoiceYet is the only difference between listening and noVoice.
  HUDInputs silent = heard;
  silent.noVoiceYet = true;
  HUDInputs thinking = inputs(State::processing, HUDMode::edit);
  thinking.isThinking = true;
  // Differs from the edit case above in the mode alone, which shows that agent mode keeps
  // finalizing even with isThinking set.
  HUDInputs agentThinking = inputs(State::processing, HUDMode::agent);
  agentThinking.isThinking = true;
  const Case cases[] = {
      {"restart wins over an outcome", restarting, HUDStatus::preparing(HUDMode::dictation)},
      {"outcome", done, HUDStatus::done(HUDOutcome::failed("x"))},
      {"idle", inputs(State::idle, HUDMode::links), HUDStatus::listening(HUDMode::links)},
      {"idle agent", inputs(State::idle, HUDMode::agent), HUDStatus::finalizing(HUDMode::agent)},
      {"arming", inputs(State::arming, HUDMode::apps), HUDStatus::preparing(HUDMode::apps)},
      {"recording before audio", inputs(State::recording), HUDStatus::preparing(HUDMode::dictation)},
      {"recording with audio", heard, HUDStatus::listening(HUDMode::search)},
      {"no voice yet", silent, HUDStatus::noVoice(HUDMode::search)},
      {"processing", inputs(State::processing, HUDMode::edit), HUDStatus::finalizing(HUDMode::edit)},
      {"thinking", thinking, HUDStatus::thinking()},
      {"agent never thinks", agentThinking, HUDStatus::finalizing(HUDMode::agent)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hudStatus(c.in), c.status);
  }
}

TEST(HUDModel, TextsIconsAndDelays) {
  struct Case {
    HUDStatus status;
    const char* text;
    HUDIcon icon;
  };
  using K = HUDOutcome::Kind;
  // Japanese is compared word for word, English in this table just for being present. Edit mode
  // shows textCursorInput while listening or finalizing, but the microphone while no voice has
  // come.
  const Case cases[] = {
      {HUDStatus::preparing(HUDMode::search), "マイクを準備しています", HUDIcon::mic},
      {HUDStatus::listening(HUDMode::dictation), "録音しています", HUDIcon::mic},
      {HUDStatus::listening(HUDMode::edit), "選択範囲への指示を録音しています", HUDIcon::textCursorInput},
      {HUDStatus::listening(HUDMode::apps), "アプリ操作を録音しています", HUDIcon::externalLink},
      {HUDStatus::listening(HUDMode::links), "リンク名を録音しています", HUDIcon::externalLink},
      {HUDStatus::listening(HUDMode::search), "検索語を録音しています", HUDIcon::search},
      {HUDStatus::listening(HUDMode::agent), "頼みごとを録音しています", HUDIcon::bot},
      {HUDStatus::noVoice(HUDMode::edit), "声を待っています", HUDIcon::mic},
      {HUDStatus::finalizing(HUDMode::edit), "文字起こしを処理しています", HUDIcon::textCursorInput},
      {HUDStatus::thinking(), "選択範囲を書き換えています", HUDIcon::sparkles},
      {HUDStatus::done(HUDOutcome::of(K::inserted)), "入力しました", HUDIcon::check},
      {HUDStatus::done(HUDOutcome::of(K::opened)), "開きました", HUDIcon::externalLink},
      {HUDStatus::done(HUDOutcome::of(K::sent)), "送信しました", HUDIcon::send},
      {HUDStatus::done(HUDOutcome::of(K::merged)), "マージしました", HUDIcon::gitMerge},
      {HUDStatus::done(HUDOutcome::of(K::cancelled)), "録音を捨てました", HUDIcon::x},
      {HUDStatus::done(HUDOutcome::of(K::undone)), "直前の入力を取り消しました", HUDIcon::undo2},
      {HUDStatus::done(HUDOutcome::failed("知らない理由")), "知らない理由", HUDIcon::circleAlert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(statusText(c.status, DisplayLanguage::Japanese), c.text);
    EXPECT_FALSE(statusText(c.status, DisplayLanguage::English).empty());
    EXPECT_EQ(statusIcon(c.status), c.icon);
  }
  // A failure reason without a translation is shown as it is.
  EXPECT_EQ(statusText(HUDStatus::done(HUDOutcome::failed("unknown reason")), DisplayLanguage::English),
            "unknown reason");
  EXPECT_EQ(statusText(HUDStatus::listening(HUDMode::dictation), DisplayLanguage::English), "Recording");
  EXPECT_EQ(hideDelay(HUDOutcome::of(K::inserted)), std::chrono::milliseconds(450));
  EXPECT_EQ(hideDelay(HUDOutcome::of(K::undone)), std::chrono::milliseconds(600));
  // Failures stay up longest of the three: 2400 ms against 450 for an insertion and 600 for an
  // undo.
  EXPECT_EQ(hideDelay(HUDOutcome::failed("x")), std::chrono::milliseconds(2400));
  // The reason takes part in equality, so two failures with different texts are different
  // outcomes.
  EXPECT_NE(HUDOutcome::failed("a"), HUDOutcome::failed("b"));
  EXPECT_EQ(iconName(HUDIcon::undo2), "undo-2");
}

}  // namespace
}  // namespace koravo
