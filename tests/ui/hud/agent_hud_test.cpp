// The recording HUD with a voice agent attached: the agent's look while it works, its card waiting in
// the capsule with buttons that answer it, the keyboard while the card is edited, and the HUD leaving
// with the card.
#include "app/agent/agent_controller.h"
#include "tests/app/dictation/dictation_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_content.h"
#include "ui/agent_cards/agent_card_editor.h"
#include "ui/agent_cards/agent_card_footer.h"
#include "ui/agent_cards/card_button.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/comet_spinner.h"
#include "ui/agent_cards/glow_border.h"
#include "ui/agent_cards/progress_line.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/recording_hud.h"
#include "ui/hud/waveform_bars.h"
#include "ui/icons/lucide_icon.h"

#include <QApplication>

namespace koravo::test {
// Named apart from the other HUD tests, which may share one unity batch with this file.
namespace agent_hud_test {

using Button = AgentCardFooter::Button;
using Trailing = HUDPresentation::Trailing;

// Handling one event can post another, as when a resize asks for a new layout, so three rounds are
// run. Deferred deletes are asked for by type because the general calls leave them for a running
// event loop, which these tests don't have. Without them a widget given to deleteLater() would
// still exist when a test looks for it to be gone.
void settleLayout() {
  for (int i = 0; i < 3; ++i) {
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// ---- what the capsule shows for the agent's statuses ------------------------------------------------

TEST(AgentHUDPresentation, theAgentsStatusesShowItsLineWithProgressAndUnderstanding) {
  // The expected texts are Japanese literals, including the built-in thinking line, so the
  // language is fixed before any presentation is made.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  // One row gives a status and the agent's lines and states the whole presentation expected. A
  // nullopt line means that no transcript is expected at all, which differs from a transcript with
  // empty text, as while preparing.
  struct Case {
    const char* name;
    HUDStatus status;
    AgentLines lines;
    bool agentLook;
    std::optional<AgentTranscript::State> line;
    std::string accessibleLabel;  // empty: the status text
  };
  // The three sets build on each other: words heard, then progress, then the agent's
  // understanding. A case that changes only the set therefore shows what the added line does to
  // the capsule.
  const AgentLines heard{"明日の予定を教えて", std::nullopt, std::nullopt};
  const AgentLines working{"明日の予定を教えて", "カレンダーを確認しています", std::nullopt};
  const AgentLines understood{"明日の予定を教えて", "カレンダーを確認しています", "明日の予定を確認する"};
  // When the understanding takes the place of the words on screen, the accessible label still
  // gives the words heard. With the understood set the transcript reads 明日の予定を確認する and the label
  // 明日の予定を教えて.
  const Case cases[] = {
      {"listening", HUDStatus::listening(HUDMode::agent), heard, true,
       AgentTranscript::State{"明日の予定を教えて", false, std::nullopt, false}, "明日の予定を教えて"},
      {"no voice yet", HUDStatus::noVoice(HUDMode::agent), {}, true,
       AgentTranscript::State{"", true, std::nullopt, false}, ""},
      {"preparing", HUDStatus::preparing(HUDMode::agent), {}, true,
       AgentTranscript::State{"", false, std::nullopt, false}, ""},
      {"working without progress says it is thinking", HUDStatus::finalizing(HUDMode::agent), heard, true,
       AgentTranscript::State{"明日の予定を教えて", false, QString("考えています"), false}, "明日の予定を教えて"},
      {"working with progress", HUDStatus::finalizing(HUDMode::agent), working, true,
       AgentTranscript::State{"明日の予定を教えて", false, QString("カレンダーを確認しています"), false},
       "明日の予定を教えて"},
      {"the understanding replaces the words heard", HUDStatus::finalizing(HUDMode::agent), understood, true,
       AgentTranscript::State{"明日の予定を確認する", false, QString("カレンダーを確認しています"), true},
       "明日の予定を教えて"},
      // The agent's lines belong to its own mode only.
      {"dictation", HUDStatus::listening(HUDMode::dictation), understood, false, std::nullopt, ""},
      {"outcome", HUDStatus::done(HUDOutcome::of(HUDOutcome::Kind::sent)), understood, false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HUDPresentation p = hudPresentation(c.status, c.lines);
    EXPECT_EQ(p.agentLook, c.agentLook);
    EXPECT_EQ(p.agentTranscript, c.line);
    // With no words heard there is nothing better to announce, so the status text is the label.
    // The same holds outside the agent's mode, where the words passed in are ignored.
    EXPECT_EQ(p.accessibleLabel, c.accessibleLabel.empty() ? statusText(c.status) : c.accessibleLabel);
  }
}

// The card needs three things: that it exists, that no outcome is up, and that the controller is
// idle or processing a dictation. Arming and recording hide it, and so does processing in the
// agent or edit mode.
TEST(AgentHUDPresentation, theCardShowsOnlyWhileNoOutcomeOrSessionOfItsOwnIsOnTheHUD) {
  using State = DictationController::State;
  struct Case {
    const char* name;
    bool hasCard;
    std::optional<HUDOutcome> outcome;
    State state;
    HUDMode mode;
    bool shown;
  };
  // The three processing rows differ only in their mode, so they pin down that the mode decides
  // there: dictation gives true, agent and edit give false.
  const Case cases[] = {
      {"idle", true, std::nullopt, State::idle, HUDMode::agent, true},
      {"no card", false, std::nullopt, State::idle, HUDMode::dictation, false},
      {"an outcome is up", true, HUDOutcome::of(HUDOutcome::Kind::sent), State::idle, HUDMode::dictation, false},
      {"dictation being processed", true, std::nullopt, State::processing, HUDMode::dictation, true},
      {"the agent's request being processed", true, std::nullopt, State::processing, HUDMode::agent, false},
      {"a selection edit being processed", true, std::nullopt, State::processing, HUDMode::edit, false},
      {"recording", true, std::nullopt, State::recording, HUDMode::dictation, false},
      {"arming", true, std::nullopt, State::arming, HUDMode::dictation, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(showsAgentCard(c.hasCard, c.outcome, c.state, c.mode), c.shown) << c.name;
  }
}

// ---- the capsule in the agent's look ---------------------------------------------------------------

TEST(AgentHUDView, whileTheAgentWorksTheCapsuleIsWideWithItsLineProgressAndGlow) {
  // The expected progress and the no-voice hint are localized texts, so the language must be set
  // before the first presentation.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  struct Case {
    const char* name;  // also the screenshot's
    HUDStatus status;
    AgentLines lines;
    // The text the line is expected to draw, which isn't always what was heard: without a voice it
    // is a hint about the microphone, and once the agent has understood it is the understanding.
    QString utterance;
    // A nullopt means that no progress may be shown. The thinking case expects a text although its
    // lines hold none, because the presentation supplies it while the agent is working.
    std::optional<QString> progress;
    Icon icon;
  };
  const Case cases[] = {
      {"agent-listening", HUDStatus::listening(HUDMode::agent), {"明日の予定を教えて", {}, {}}, "明日の予定を教えて",
       std::nullopt, Icon::bot},
      {"agent-no-voice", HUDStatus::noVoice(HUDMode::agent), {}, "マイクに声が届いていません", std::nullopt, Icon::mic},
      {"agent-thinking", HUDStatus::finalizing(HUDMode::agent), {"明日の予定を教えて", {}, {}}, "明日の予定を教えて",
       "考えています", Icon::bot},
      {"agent-working", HUDStatus::finalizing(HUDMode::agent),
       {"明日の予定を教えて", "カレンダーを確認しています", "明日の予定を確認する"}, "明日の予定を確認する",
       "カレンダーを確認しています", Icon::bot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Time moves only when a test advances this scheduler. It is declared before the view that
    // takes it by reference, so the view is destroyed first.
    ManualScheduler scheduler;
    HUDView view(scheduler);
    // Set before the first presentation, so that the capsule is laid out at its final size and the
    // glow stands still for the checks and the screenshot.
    view.setReduceMotion(true);
    view.setLevel(0.1F);
    view.setPresentation(hudPresentation(c.status, c.lines));
    view.show();
    settleLayout();
    // Let the line's fades run their course.
    scheduler.advance(std::chrono::seconds(1));
    settleLayout();

    EXPECT_TRUE(view.inAgentLook());
    EXPECT_EQ(view.width(), HUDView::kAgentWidth);
    EXPECT_GE(view.height(), HUDView::kMinimumHeight);
    EXPECT_EQ(view.iconView()->icon(), c.icon);
    EXPECT_DOUBLE_EQ(view.iconView()->iconSize(), 16);
    ASSERT_NE(view.transcriptView(), nullptr);
    // isVisibleTo() asks whether the child would be seen if the view is, so the answer doesn't
    // depend on how the platform shows the test's window.
    EXPECT_TRUE(view.transcriptView()->isVisibleTo(&view));
    EXPECT_EQ(AgentTranscript::utteranceText(view.transcriptView()->state()), c.utterance);
    EXPECT_EQ(view.transcriptView()->state().progress, c.progress);
    if (c.progress) {
      ASSERT_NE(view.transcriptView()->progressView(), nullptr);
      EXPECT_EQ(view.transcriptView()->progressView()->label(), *c.progress);
    }
    // The agent's glow runs around the capsule, still while motion is reduced.
    ASSERT_NE(view.glowView(), nullptr);
    EXPECT_TRUE(view.glowView()->isVisibleTo(&view));
    // The glow covers the whole capsule, padding included, and isn't an item in the row. It has to
    // follow each change of the capsule's size.
    EXPECT_EQ(view.glowView()->geometry(), view.rect());
    EXPECT_FALSE(view.glowView()->animated());
    // The line sits between the icon and the trailing element, all inside the padding.
    const QRect line = view.transcriptView()->geometry();
    EXPECT_GT(line.left(), view.iconView()->geometry().right());
    EXPECT_GE(line.top(), HUDView::kAgentPadding);
    EXPECT_LE(line.right(), view.width() - HUDView::kHorizontalPadding);
    // The icon is held at the top padding and not centred against the text, so it keeps its place
    // when a progress line makes the transcript taller.
    EXPECT_EQ(view.iconView()->geometry().top(), HUDView::kAgentPadding);
    EXPECT_FALSE(saveScreenshot(view, "hud", c.name).empty());
  }
}

// The other tests ask the widgets about their state; this one looks at the pixels, so it also
// notices a label that is laid out and visible but covered or clipped.
TEST(AgentHUDView, theProgressLineIsDrawnInsideTheCapsule) {
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  ManualScheduler scheduler;
  HUDView view(scheduler);
  view.setReduceMotion(true);
  view.setPresentation(hudPresentation(HUDStatus::finalizing(HUDMode::agent),
                                       {"明日の予定を教えて", "カレンダーを確認しています", std::nullopt}));
  view.show();
  settleLayout();
  scheduler.advance(std::chrono::seconds(1));
  settleLayout();
  ASSERT_NE(view.transcriptView(), nullptr);
  ProgressLine* progress = view.transcriptView()->progressView();
  ASSERT_NE(progress, nullptr);
  // The label's frame is brought into the view's coordinates, which are those of the rendered
  // image. It must lie inside the view, or the brightness would be sampled from pixels that aren't
  // the capsule's.
  const QRect label = frameIn(*progress->labelView(), view);
  ASSERT_TRUE(view.rect().contains(label));
  const QImage shown = renderedLikeScreenshot(view, QColor(90, 110, 130));
  // White at 0.75 over black gives about 191 of 255, so 170 leaves some room for the smoothed
  // edges of the glyphs. No channel of the colour passed to the rendering exceeds 130, so that
  // colour can't meet the limit alone.
  EXPECT_GT(brightestIn(shown, label), 170) << "the label's white at 0.75 on the dark capsule";
  EXPECT_GT(brightestIn(shown, frameIn(*progress->spinner(), view)), 120);
}

TEST(AgentHUDView, leavingTheAgentsModeGivesBackThePlainCapsuleWhileTheLineAndGlowFadeOut) {
  // Both settings must end in the same state and differ only on the way: with reduced motion the
  // line and the glow are gone at once, otherwise they are still visible while they fade.
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
    ManualScheduler scheduler;
    HUDView view(scheduler);
    view.setReduceMotion(reduceMotion);
    view.setPresentation(hudPresentation(HUDStatus::finalizing(HUDMode::agent), {"x", {}, {}}));
    view.show();
    settleLayout();
    ASSERT_EQ(view.width(), HUDView::kAgentWidth);
    // The entrance is animated only on a capsule that is already showing. This view was given the
    // agent's mode before show(), so full opacity is expected without advancing the scheduler.
    ASSERT_EQ(view.glowView()->opacity(), 1.0) << "in place at once when the capsule first shows";
    ASSERT_EQ(view.transcriptView()->opacity(), 1.0);

    // The words are still passed, but the dictation mode makes no transcript of them. What remains
    // on screen is the old line on its way out.
    view.setPresentation(hudPresentation(HUDStatus::listening(HUDMode::dictation), {"x", {}, {}}));
    settleLayout();
    // The row is the plain one at once; the agent's line and glow fade where they stood, and the capsule
    // springs back to its plain size.
    EXPECT_FALSE(view.inAgentLook());
    // idealSize() is where the capsule is heading and size() is where it is now. With motion the
    // target is already narrower while the real size lags behind on its spring, so the two are
    // equal here only with reduced motion.
    EXPECT_LT(view.idealSize().width(), HUDView::kAgentWidth);
    EXPECT_EQ(view.idealSize().height(), HUDView::kMinimumHeight);
    EXPECT_EQ(view.size() == view.idealSize(), reduceMotion);
    EXPECT_TRUE(view.barsView()->isVisibleTo(&view));
    EXPECT_EQ(view.barsView()->height(), static_cast<int>(WaveformBars::kHeight));
    EXPECT_EQ(view.transcriptView()->isVisibleTo(&view), !reduceMotion);
    EXPECT_EQ(view.glowView()->isVisibleTo(&view), !reduceMotion);
    if (!reduceMotion) {
      // The line is taken out of the layout but remains a child of the view, so it can be drawn at
      // its old place without taking width from the plain row.
      EXPECT_EQ(view.layout()->indexOf(view.transcriptView()), -1) << "out of the row while it fades";
      scheduler.advance(HUDView::kTranscriptFadeOut / 2);
      EXPECT_GT(view.transcriptView()->opacity(), 0.0);
      EXPECT_LT(view.transcriptView()->opacity(), 1.0);
      EXPECT_LT(view.glowView()->opacity(), 1.0);
      // The two fades run on different curves. At half of the line's fade time the glow has begun
      // to fade but must still be the stronger of the two.
      EXPECT_GT(view.glowView()->opacity(), view.transcriptView()->opacity()) << "the spring is the slower";
    }
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(view.size(), view.idealSize());
    EXPECT_FALSE(view.transcriptView()->isVisibleTo(&view));
    EXPECT_FALSE(view.glowView()->isVisibleTo(&view));
    // A hidden glow must also stop its frame clock, or it would go on asking for frames that
    // nobody sees.
    EXPECT_FALSE(view.glowView()->frameClock().running());

    // Back to the agent: the line returns to its place in the row.
    view.setPresentation(hudPresentation(HUDStatus::listening(HUDMode::agent), {"y", {}, {}}));
    settleLayout();
    EXPECT_TRUE(view.transcriptView()->isVisibleTo(&view));
    // An index of 0 or more means that the line is a layout item again. Being visible wouldn't
    // prove that, since it was also visible while it faded outside the row.
    EXPECT_GT(view.layout()->indexOf(view.transcriptView()), -1);
  }
}

// The view is shown in dictation first, because an agent's capsule that is shown for the first
// time appears in place with no fade to observe.
TEST(AgentHUDView, theAgentsLineFadesInAfterAPauseAndTheGlowSpringsIn) {
  ManualScheduler scheduler;
  HUDView view(scheduler);
  view.setPresentation(hudPresentation(HUDStatus::listening(HUDMode::dictation), {}));
  view.show();
  settleLayout();
  view.setPresentation(hudPresentation(HUDStatus::listening(HUDMode::agent), {"明日の予定を教えて", {}, {}}));
  settleLayout();
  ASSERT_NE(view.transcriptView(), nullptr);
  ASSERT_NE(view.glowView(), nullptr);
  EXPECT_TRUE(view.transcriptView()->isVisibleTo(&view));
  // The line takes its place in the row before it is drawn. It counts as visible at opacity 0, so
  // the layout has room for it while the capsule widens.
  EXPECT_EQ(view.transcriptView()->opacity(), 0.0);
  EXPECT_EQ(view.glowView()->opacity(), 0.0);
  // Stops 10 ms before the delay ends. The next step adds those 10 ms and half of the fade, which
  // lands exactly in the middle of the fade-in.
  scheduler.advance(HUDView::kTranscriptFadeInDelay - std::chrono::milliseconds(10));
  EXPECT_EQ(view.transcriptView()->opacity(), 0.0) << "still waiting";
  EXPECT_GT(view.glowView()->opacity(), 0.3) << "the glow starts at once";
  EXPECT_NEAR(view.transcriptView()->utteranceView()->textOpacity(), 0.0, 1e-9);
  scheduler.advance(std::chrono::milliseconds(10) + HUDView::kTranscriptFadeIn / 2);
  const double halfway = view.transcriptView()->opacity();
  // A linear fade would be at 0.5 halfway through its time. An ease-out covers more of the way
  // early, so the value has to be above that.
  EXPECT_GT(halfway, 0.5) << "ease-out";
  EXPECT_LT(halfway, 1.0);
  // The transcript hands its opacity on to the text it holds, so the two must agree in the middle
  // of the fade and not only at its ends.
  EXPECT_NEAR(view.transcriptView()->utteranceView()->textOpacity(), halfway, 1e-9);
  saveScreenshot(view, "hud", "agent-line-fading-in");
  scheduler.advance(std::chrono::seconds(1));
  EXPECT_EQ(view.transcriptView()->opacity(), 1.0);
  EXPECT_EQ(view.glowView()->opacity(), 1.0);
}

// A card to put in the capsule by hand.
std::shared_ptr<AgentCardModel> headingCard() {
  // This card has no block and nothing to edit. Its heading is enough for the tests to sample
  // while the capsule fades it.
  auto card = std::make_shared<AgentCardModel>();
  card->setIcon(Icon::calendar);
  card->setHeading("予定を作成");
  card->setBody("明日 10:00 打ち合わせ");
  card->setConfirmLabel(std::string("作成"));
  card->setCancelLabel("キャンセル");
  return card;
}

TEST(AgentHUDView, aCardFadesInAfterATenthOfASecondAndFadesOutOverTheRow) {
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  ManualScheduler scheduler;
  HUDView view(scheduler);
  // An ordinary outcome lies under the card, so there is a row for the card to cover and to give
  // back when it leaves.
  view.setPresentation(hudPresentation(HUDStatus::done(HUDOutcome::of(HUDOutcome::Kind::inserted)), {}));
  view.show();
  settleLayout();
  view.setCard(headingCard(), [] {}, [] {});
  settleLayout();
  ASSERT_NE(view.cardView(), nullptr);
  // The card's own sections enter in place here, so that only the capsule's fade is seen.
  view.cardView()->setReduceMotion(true);
  // Showing the card again makes its sections enter under the new setting. The capsule's own fade
  // isn't disturbed, as the opacity of 0 just after this confirms.
  view.cardView()->hide();
  view.cardView()->show();
  EXPECT_EQ(view.cardOpacity(), 0.0);
  // At the exact end of the delay the fade has only begun, so the opacity is still 0. Half of the
  // fade-in later it must be past 0.5, again because of the ease-out.
  scheduler.advance(HUDView::kCardFadeInDelay);
  EXPECT_EQ(view.cardOpacity(), 0.0);
  scheduler.advance(HUDView::kCardFadeIn / 2);
  settleLayout();
  EXPECT_GT(view.cardOpacity(), 0.5);
  EXPECT_LT(view.cardOpacity(), 1.0);
  // Drawn faded in its own place.
  const QRect heading = frameIn(*view.cardView()->headingText(), view);
  // The same rectangle is sampled halfway and once the card is in. Halfway the heading must
  // already be there, above 60, and be at least 16 levels darker than at full opacity.
  const int halfway = brightestIn(renderedLikeScreenshot(view, QColor(90, 110, 130)), heading);
  saveScreenshot(view, "hud", "agent-card-fading-in");
  scheduler.advance(std::chrono::seconds(1));
  settleLayout();
  EXPECT_EQ(view.cardOpacity(), 1.0);
  // The effect sits on the card's parent widget. Qt draws a widget with an effect through an
  // off-screen image, so one left in place would cost that on each repaint, even at full opacity.
  EXPECT_EQ(view.cardView()->parentWidget()->graphicsEffect(), nullptr) << "no effect once in";
  const int full = brightestIn(renderedLikeScreenshot(view, QColor(90, 110, 130)), heading);
  EXPECT_GT(halfway, 60) << "full " << full;
  EXPECT_LT(halfway, full - 15);

  // Read before the card is taken away, because cardView() is null afterwards and the place it
  // stood in could no longer be asked for.
  const QRect cardFrame = frameIn(*view.cardView()->parentWidget(), view);
  view.setCard(nullptr, {}, {});
  settleLayout();
  EXPECT_EQ(view.cardView(), nullptr);
  ASSERT_NE(view.leavingCardView(), nullptr);
  EXPECT_TRUE(view.leavingCardView()->isVisibleTo(&view));
  EXPECT_EQ(view.leavingCardView()->geometry().topLeft(), cardFrame.topLeft()) << "it fades where it stood";
  // The fading card still covers the row. Letting the mouse through keeps a late click from
  // reaching a button whose question is gone.
  EXPECT_TRUE(view.leavingCardView()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(view.iconView()->isVisibleTo(&view)) << "the row is back at once";
  // The first step ends 10 ms before the fade-out does and the second 10 ms after it. The old card
  // must exist at the one and be gone at the other, once the events have been settled.
  scheduler.advance(HUDView::kCardFadeOut - std::chrono::milliseconds(10));
  EXPECT_NE(view.leavingCardView(), nullptr);
  scheduler.advance(std::chrono::milliseconds(20));
  settleLayout();
  EXPECT_EQ(view.leavingCardView(), nullptr);
}

// There is no advance of the scheduler and no settling after setCard() here: the opacity, the
// effect and the removal must be right when the call returns.
TEST(AgentHUDView, withReducedMotionTheCardComesAndGoesAtOnce) {
  ManualScheduler scheduler;
  HUDView view(scheduler);
  view.setReduceMotion(true);
  view.setPresentation(hudPresentation(HUDStatus::done(HUDOutcome::of(HUDOutcome::Kind::inserted)), {}));
  view.show();
  settleLayout();
  view.setCard(headingCard(), [] {}, [] {});
  EXPECT_EQ(view.cardOpacity(), 1.0);
  EXPECT_EQ(view.cardView()->parentWidget()->graphicsEffect(), nullptr);
  view.setCard(nullptr, {}, {});
  EXPECT_EQ(view.leavingCardView(), nullptr);
  EXPECT_EQ(scheduler.pendingCount(), 0U) << "nothing left to animate";
}

// ---- the window's input while a card is up -----------------------------------------------------------

TEST(AgentHUDWindow, takesClicksWhileACardIsShownAndTheFocusOnlyWhileItIsEdited) {
  // The two switches are independent, so each combination is tried. The window lets clicks through
  // only when both are off, since a window that takes the keyboard must take clicks too, and the
  // focus follows the keyboard switch alone.
  struct Case {
    const char* name;
    bool keyboard;
    bool clicks;
    bool transparent;  // clicks go to the windows below
    bool focus;
  };
  const Case cases[] = {
      {"nothing", false, false, true, false},
      {"a card", false, true, false, false},
      {"a card being edited", true, true, false, true},
      {"editing alone", true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HUDWindow window;
    window.show();
    window.setAcceptsClicks(c.clicks);
    window.setAcceptsKeyboard(c.keyboard);
    EXPECT_EQ(window.testAttribute(Qt::WA_TransparentForMouseEvents), c.transparent);
    // Two settings have to agree: the widget attribute steers Qt's own delivery of mouse events,
    // and the window flag asks the platform to pass input to the windows below.
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowTransparentForInput), c.transparent);
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus), !c.focus);
    EXPECT_EQ(window.testAttribute(Qt::WA_ShowWithoutActivating), !c.focus);
    // QWidget::setWindowFlags() hides a window until it is shown again, so a change of flags on a
    // window that is up must not leave it hidden.
    EXPECT_TRUE(window.isVisible());
    // Back to nothing, in the other order.
    window.setAcceptsKeyboard(false);
    window.setAcceptsClicks(false);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  }
}

// ---- the HUD of a dictation controller with an agent attached -----------------------------------------

class AgentHUDTest : public DictationFixture {
 protected:
  // The agent is attached before the controller is made ready, and the presenter is built last
  // because it is given the controller, the panel and the agent together.
  void SetUp() override {
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
    DictationFixture::SetUp();
    controller->agent = &agent;
    makeReady();
    presenter = std::make_unique<RecordingHUDPresenter>(*controller, panel, &agent);
  }
  // The card leaves while the presenter is still there to react to it. The presenter goes next,
  // before the base class tears down the controller it was built on.
  void TearDown() override {
    agent.setCard(nullptr);
    presenter.reset();
    DictationFixture::TearDown();
  }

  // A mail the agent has drafted and asks to send.
  std::shared_ptr<AgentCardModel> mailCard() {
    // The draft is given twice: the block is what the card displays and the edit fields are what
    // its editor starts from. The two must be kept alike here, or editing would open on another
    // text than the one shown.
    auto card = std::make_shared<AgentCardModel>();
    card->setIcon(Icon::mail);
    card->setSaid(std::string("田中さんに明日の資料を送って"));
    card->setHeading("メールを送る");
    card->setBlock(AgentBlock::mailDraft("tanaka@example.com", "明日の資料", "田中さん\n明日の資料をお送りします。"));
    card->setConfirmLabel(std::string("送信"));
    card->setCancelLabel("キャンセル");
    card->setEditKind(AgentCardModel::EditKind::mail);
    card->setEditSubject("明日の資料");
    card->setEditBody("田中さん\n明日の資料をお送りします。");
    return card;
  }
  // Answers are collected in a list and not in a flag, so a test comparing it with a single value
  // also notices a question that was answered twice or not at all.
  void ask() {
    agent.waitForDecision([this](bool value) { answers.push_back(value); });
  }

  // Null until the panel has made its window, and also when the content is of another type. Tests
  // check the result before they use it.
  RecordingHUD* hud() const {
    return panel.window() != nullptr ? qobject_cast<RecordingHUD*>(panel.window()->content()) : nullptr;
  }
  // This isn't the same as the controller's hudVisible(): the window stays up for the panel's
  // fade-out after the controller has already hidden the HUD.
  bool windowShown() const { return panel.window() != nullptr && panel.window()->isVisible(); }

  // The card is put up while the user speaks; the spoken answer ends the session without an outcome,
  // so the HUD stays for the card (which a test then has the agent ask about again).
  void cardOnTheHUD() {
    card = mailCard();
    agent.setCard(card);
    ask();
    // A failed ASSERT inside a helper returns from the helper only, and the calling test goes on
    // from there.
    ASSERT_TRUE(startRecording());
    feed(0.2F);
    hear("cancel");
    ASSERT_TRUE(releaseAndFinish());
    // The spoken word settles the question asked above, so no decision is waiting when this helper
    // returns. The list is emptied so that later checks see only the answers of the test itself.
    ASSERT_EQ(answers, std::vector<bool>{false});
    answers.clear();
    entrance();
  }
  // The card's sections come in one after the other; let them all arrive.
  void entrance() {
    // Settling first lets the waiting events put the sections in place and start their animations,
    // the second of time carries these to the end, and settling again applies the layout they
    // leave behind.
    settleLayout();
    advance(std::chrono::seconds(1));
    settleLayout();
  }

  // The cursor and the screens are given as functions, so placement doesn't depend on the machine
  // running the test. The cursor at (10, 10) lies on the single 1920 by 1080 screen, whose second
  // rectangle is 30 shorter at the bottom.
  HUDPanel panel{scheduler, HUDPanel::Desktop{[] { return QPoint(10, 10); }, [] {
                                                return std::vector<HUDPanel::Screen>{
                                                    {{0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
                                              }}};
  AgentController agent{scheduler, platform.grabber};
  // Declared after the panel and the agent it uses. Members are destroyed in reverse order, so it
  // would go before them even without TearDown().
  std::unique_ptr<RecordingHUDPresenter> presenter;
  std::shared_ptr<AgentCardModel> card;
  std::vector<bool> answers;
};

// The card is set while the controller is idle, and the recording that follows must take the HUD
// from it. The agent's progress text doesn't bring its look back either, because the session is a
// dictation.
TEST_F(AgentHUDTest, whileTheUserSpeaksTheCardStaysOffTheHUD) {
  agent.setCard(mailCard());
  agent.setProgress("下書きしています");
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  settleLayout();
  ASSERT_TRUE(windowShown());
  ASSERT_NE(hud(), nullptr);
  EXPECT_EQ(hud()->cardView(), nullptr);
  EXPECT_FALSE(hud()->inAgentLook());
  EXPECT_LT(hud()->width(), HUDView::kAgentWidth);
  EXPECT_EQ(hud()->presentation().trailing, Trailing::bars);
  // The glow may not have been created yet, or may have been left hidden by an earlier look.
  // Either is fine as long as it isn't seen.
  EXPECT_TRUE(hud()->glowView() == nullptr || !hud()->glowView()->isVisibleTo(hud()));
  // Nothing to click: clicks go through to the windows below.
  EXPECT_FALSE(panel.window()->acceptsClicks());
  EXPECT_TRUE(panel.window()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(saveScreenshot(*hud(), "hud", "agent-attached-recording").empty());
}

TEST_F(AgentHUDTest, aWaitingCardShowsInTheHUDWithItsBlockAndButtons) {
  cardOnTheHUD();
  // The helper's question was answered by voice, so the card must be asked about again before it
  // counts as waiting.
  ask();
  entrance();
  ASSERT_TRUE(controller->hudVisible());
  ASSERT_TRUE(windowShown());
  RecordingHUD* view = hud();
  ASSERT_NE(view, nullptr);
  AgentCardContent* content = view->cardView();
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(content->isVisibleTo(view));
  EXPECT_EQ(content->headingText()->text(), "メールを送る");
  EXPECT_EQ(content->bubbleText()->text(), "田中さんに明日の資料を送って");
  ASSERT_NE(content->mainContent(), nullptr);
  EXPECT_TRUE(content->mainContent()->isVisibleTo(view));
  CardButton* confirm = content->footer()->button(Button::confirm);
  CardButton* cancel = content->footer()->button(Button::cancel);
  ASSERT_NE(confirm, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(confirm->text(), "送信");
  EXPECT_EQ(cancel->text(), "キャンセル");
  EXPECT_TRUE(confirm->isEnabled());

  // The row gives way to the card, in the agent's look, 14 points from the capsule's edges.
  EXPECT_TRUE(view->inAgentLook());
  EXPECT_FALSE(view->iconView()->isVisibleTo(view));
  EXPECT_FALSE(view->barsView()->isVisibleTo(view));
  EXPECT_EQ(view->width(), HUDView::kAgentWidth);
  EXPECT_TRUE(view->glowView()->isVisibleTo(view));
  const QRect cardFrame(content->mapTo(view, QPoint(0, 0)), content->size());
  EXPECT_EQ(cardFrame.left(), HUDView::kHorizontalPadding);
  EXPECT_EQ(cardFrame.top(), HUDView::kCardPadding);
  // QRect::right() is the last column inside the rectangle, hence the extra 1. In a capsule 100
  // wide, content starting at 14 and 72 wide has right() 85, and 100 - 85 - 1 gives 14.
  EXPECT_EQ(view->width() - cardFrame.right() - 1, HUDView::kHorizontalPadding);
  EXPECT_GE(view->height() - cardFrame.bottom() - 1, HUDView::kCardPadding);

  // In the 480 x 700 window, centred and 18 points above its bottom edge; the buttons take clicks, the
  // window still takes no focus.
  HUDWindow* window = panel.window();
  EXPECT_TRUE(window->acceptsClicks());
  EXPECT_FALSE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowTransparentForInput));
  // Clicks and focus are separate: the buttons work while the window refuses the focus, so
  // pressing one doesn't take the keyboard from the application the user is typing in.
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_FALSE(window->acceptsKeyboard());
  EXPECT_EQ(window->size(), QSize(HUDWindow::kWidth, HUDWindow::kHeight));
  const QRect inWindow(view->mapTo(window, QPoint(0, 0)), view->size());
  EXPECT_EQ(inWindow.bottom() + 1, HUDWindow::kHeight - HUDWindow::kBottomPadding);
  EXPECT_EQ(inWindow.left(), (HUDWindow::kWidth - HUDView::kAgentWidth) / 2);
  // A capsule taller than the window would begin above it and be cut off, since its bottom edge is
  // fixed.
  EXPECT_GT(inWindow.top(), 0);
  EXPECT_FALSE(saveScreenshot(*window, "hud", "agent-card-waiting").empty());
}

TEST_F(AgentHUDTest, theCapsuleFollowsTheCardAsItGrowsAndShrinks) {
  cardOnTheHUD();
  ask();
  entrance();
  RecordingHUD* view = hud();
  ASSERT_NE(view, nullptr);
  // The space below the card. The top plus the height is already one past the last row, so nothing
  // is subtracted here, unlike with QRect::bottom(). The card is fetched anew on each call in case
  // the view has replaced it.
  const auto cardBottomInset = [view] {
    AgentCardContent* content = view->cardView();
    return view->height() - (content->mapTo(view, QPoint(0, 0)).y() + content->height());
  };
  const int before = view->height();
  // Only the model is changed and the HUD has to follow by itself. The mail goes from two lines to
  // six and then to one, so the last height must be below the starting one and not merely below
  // the grown one.
  card->setBlock(AgentBlock::mailDraft("tanaka@example.com", "明日の資料",
                                       "田中さん\n明日の資料をお送りします。\n会議は10時からです。\n"
                                       "よろしくお願いします。\n資料は三点あります。\n山田"));
  entrance();
  EXPECT_GT(view->height(), before);
  EXPECT_GE(cardBottomInset(), HUDView::kCardPadding);
  EXPECT_EQ(view->width(), HUDView::kAgentWidth);
  EXPECT_FALSE(saveScreenshot(*view, "hud", "agent-card-grown").empty());

  card->setBlock(AgentBlock::mailDraft("tanaka@example.com", "明日の資料", "よろしく"));
  entrance();
  EXPECT_LT(view->height(), before);
  EXPECT_GE(cardBottomInset(), HUDView::kCardPadding);
}

TEST_F(AgentHUDTest, theCardsButtonsAnswerTheWaitingDecision) {
  cardOnTheHUD();
  struct Case {
    Button button;
    bool answer;
  };
  // Answering doesn't remove the card, so the second round can ask about the same one. The answer
  // is expected as soon as click() returns, without settling, and the agent must then stop
  // intercepting keys.
  for (const Case c : {Case{Button::confirm, true}, Case{Button::cancel, false}}) {
    SCOPED_TRACE(c.answer);
    answers.clear();
    ask();
    ASSERT_NE(hud(), nullptr);
    ASSERT_NE(hud()->cardView(), nullptr);
    CardButton* button = hud()->cardView()->footer()->button(c.button);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(answers, std::vector<bool>{c.answer});
    EXPECT_FALSE(agent.isDecisionWaiting());
    EXPECT_FALSE(agent.keysIntercepted());
  }
}

// The click runs the answer, which removes the card and with it the button whose click is still
// being handled. The view must therefore outlive the call, and the button isn't touched again
// after it.
TEST_F(AgentHUDTest, aButtonThatTakesTheCardAwayLeavesNothingDangling) {
  cardOnTheHUD();
  // The agent drops its card as soon as it has the answer, inside the button's own click.
  agent.waitForDecision([this](bool value) {
    answers.push_back(value);
    agent.setCard(nullptr);
  });
  CardButton* confirm = hud()->cardView()->footer()->button(Button::confirm);
  ASSERT_NE(confirm, nullptr);
  confirm->click();
  settleLayout();
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(hud()->cardView(), nullptr);
  ASSERT_NE(hud()->leavingCardView(), nullptr) << "fading out";
  advance(HUDView::kCardFadeOut);
  // Settling delivers the deferred deletes before the model's owners are counted; a view still
  // awaiting deletion could hold a share of the model.
  settleLayout();
  EXPECT_EQ(hud()->leavingCardView(), nullptr);
  EXPECT_EQ(card.use_count(), 1);  // only the test holds it: the HUD let go of the view and the model
}

// The edit button changes the card's model, and the window's keyboard switch has to follow that
// state whichever way editing starts or ends: by a button, by a call on the model or by an answer.
TEST_F(AgentHUDTest, theWindowTakesTheKeyboardWhileTheCardIsEdited) {
  cardOnTheHUD();
  ask();
  entrance();
  HUDWindow* window = panel.window();
  ASSERT_FALSE(window->acceptsKeyboard());
  CardButton* edit = hud()->cardView()->footer()->button(Button::edit);
  ASSERT_NE(edit, nullptr);
  edit->click();
  settleLayout();
  EXPECT_TRUE(card->editing());
  EXPECT_TRUE(window->acceptsKeyboard());
  EXPECT_TRUE(window->isVisible());
  ASSERT_NE(hud()->cardView()->editor(), nullptr);
  EXPECT_TRUE(hud()->cardView()->editor()->isVisibleTo(hud()));
  EXPECT_EQ(hud()->width(), HUDView::kAgentWidth);
  EXPECT_FALSE(saveScreenshot(*window, "hud", "agent-card-editing").empty());

  // Done closes the editor and gives the keyboard back; the card still waits for its answer.
  CardButton* done = hud()->cardView()->footer()->button(Button::editorDone);
  ASSERT_NE(done, nullptr);
  done->click();
  settleLayout();
  EXPECT_FALSE(card->editing());
  EXPECT_FALSE(window->acceptsKeyboard());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window->acceptsClicks());  // the card is still there to click
  EXPECT_TRUE(agent.isDecisionWaiting());

  // Answering while editing closes the editor and gives the keyboard back too.
  card->beginEditing();
  // No events are settled between these steps, so the window must follow the model directly. The
  // single answer at the end also proves that Done had closed the editor without answering.
  ASSERT_TRUE(window->acceptsKeyboard());
  agent.resolveDecision(false);
  EXPECT_FALSE(window->acceptsKeyboard());
  EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(AgentHUDTest, whenTheCardGoesTheHUDShowsItsOutcomeOrHides) {
  struct Case {
    const char* name;  // also the screenshot's
    std::optional<HUDOutcome> outcome;
    // How long the outcome stays up. It is zero and unused for the card without an outcome, where
    // the HUD must hide at once.
    Duration stays;
  };
  const Case cases[] = {
      {"agent-card-gone", std::nullopt, Duration{}},
      {"agent-card-sent", HUDOutcome::of(HUDOutcome::Kind::sent), hideDelay(HUDOutcome::of(HUDOutcome::Kind::sent))},
      {"agent-card-failed", HUDOutcome::failed("送信できませんでした"),
       hideDelay(HUDOutcome::failed("送信できませんでした"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The card of the previous round is gone, so each round puts up a new one and goes through the
    // spoken session again.
    cardOnTheHUD();
    ask();
    ASSERT_TRUE(windowShown());
    // The outcome must be on the card before the card is taken away, since its removal is what
    // makes the controller show it.
    card->doneOutcome = c.outcome;
    agent.setCard(nullptr);
    settleLayout();
    EXPECT_EQ(answers, std::vector<bool>{false});  // what the card asked is not carried out
    if (c.outcome) {
      EXPECT_EQ(controller->hudOutcome(), c.outcome);
      ASSERT_NE(hud(), nullptr);
      EXPECT_EQ(hud()->cardView(), nullptr);
      EXPECT_FALSE(panel.window()->acceptsClicks());
      // The status gives its own kind of icon while the presentation holds an Icon, so the
      // expected value is converted by way of the icon's name.
      EXPECT_EQ(hud()->presentation().icon, iconFromRawValue(iconName(statusIcon(HUDStatus::done(*c.outcome)))));
      EXPECT_EQ(hud()->accessibleName().toStdString(), statusText(HUDStatus::done(*c.outcome)));
      EXPECT_FALSE(saveScreenshot(*hud(), "hud", c.name).empty());
      // Checked 50 ms before the outcome's time is up and again exactly when it is, so both hiding
      // too early and hiding too late are noticed.
      advance(c.stays - std::chrono::milliseconds(50));
      EXPECT_TRUE(controller->hudVisible());
      advance(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(controller->hudVisible());
    // The controller has let go of the HUD by now, but the window remains until the panel's
    // fade-out is over.
    advance(HUDPanel::kFadeOut);
    EXPECT_FALSE(windowShown());
    // The helper expects exactly one false in the list. The false left by this round would make it
    // two in the next and fail there.
    answers.clear();
  }
}

// A card without an outcome hides the HUD when the controller is idle, as tested above. Here a
// recording is running, so the same removal must neither hide the HUD nor put an outcome over the
// session.
TEST_F(AgentHUDTest, aCardLeavingDuringASessionLeavesTheHUDToTheSession) {
  card = mailCard();
  agent.setCard(card);
  ASSERT_TRUE(startRecording());
  agent.setCard(nullptr);
  settleLayout();
  EXPECT_TRUE(controller->hudVisible());
  EXPECT_TRUE(windowShown());
  EXPECT_EQ(controller->hudOutcome(), std::nullopt);
}

}  // namespace agent_hud_test
}  // namespace koravo::test
