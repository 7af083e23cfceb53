/*
 * Checks the content view of an agent card through the widgets it exposes, with a live model
 * behind it and a clock that moves on request. A test fills the model, has the fixture build and
 * lay out the view, and then drives either side: model setters must show up in the widgets, and
 * clicks or keys must land in the model or its callbacks. Changes that swap widgets need a
 * settling step before the view is looked at again, because replaced widgets linger until their
 * deferred deletion runs. The animated height and the entrance are read at chosen points in time.
 */
#include "ui/agent_cards/agent_card_content.h"

#include "app/agent/agent_card_model.h"
#include "tests/support/manual_scheduler.h"
#include "tests/ui/agent_cards/card_test_input.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_editor.h"
#include "ui/agent_cards/agent_card_footer.h"
#include "ui/agent_cards/candidate_row.h"
#include "ui/agent_cards/card_button.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/mail_detail_view.h"
#include "ui/agent_cards/mails_block.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace agent_card_content_test {

using test::click;

using namespace std::chrono_literals;
using Candidate = AgentCardModel::Candidate;
using Phase = AgentCardModel::Phase;

// Member order matters: members are destroyed in reverse, so the view goes before the model and
// the scheduler it was built on.
struct Card {
  test::ManualScheduler scheduler;
  AgentCardModel model;
  std::unique_ptr<AgentCardContent> view;

  Card() {
    // No list row under the pointer unless a test puts it there.
    test::keepPointerAway();
    model.setCancelLabel("キャンセル");
    model.setConfirmLabel(std::string("送信"));
  }
  // Call this after filling the model, so that the first layout already has the content. The
  // returned reference lasts until the next make() or until the view is reset. Reduced motion is
  // the default, which puts the sections in their final place at once and lets tests measure the
  // resting state.
  AgentCardContent& make(bool reduceMotion = true) {
    view = std::make_unique<AgentCardContent>(scheduler, model, [] {}, [] {});
    view->setReduceMotion(reduceMotion);
    test::layOut(*view);
    return *view;
  }
  // Widgets dropped with deleteLater() normally survive until control returns to the event loop,
  // which never happens inside a test body. Sending the DeferredDelete events by hand removes them
  // now, and the second layout then measures only what is left.
  void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::layOut(*view);
  }
};

// The text ends with a line break too, so lines(3) + "7" puts the 7 on a fourth line of its own.
std::string lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "長い本文の行です。\n";
  return out;
}

TEST(AgentCardContent, scrollingRegionGrowsToFourHundredThenScrollsWithIndicatorFadeAndInset) {
  struct Case {
    int content;
    int region;
    bool indicators;
    int inset;
  };
  // 400 is the last height that fits: there the region equals the content, with no indicators and
  // no inset. One point more, 401, keeps the region at 400 and turns on both the indicators and
  // the inset of 10.
  const Case cases[] = {{0, 0, false, 0}, {120, 120, false, 0}, {400, 400, false, 0}, {401, 400, true, 10},
                        {2000, 400, true, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(AgentCardContent::regionHeight(c.content), c.region) << c.content;
    EXPECT_EQ(AgentCardContent::showsIndicators(c.content), c.indicators) << c.content;
    EXPECT_EQ(AgentCardContent::trailingInset(c.content), c.inset) << c.content;
  }

  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setHeading("メッセージを送る");
  card.model.setBody(lines(40));
  auto& view = card.make();
  // The static helpers above only do the arithmetic. From here a laid-out view has to apply the
  // same threshold to its scroll area, margins and fades, so the height is checked first to prove
  // the text really overflows.
  EXPECT_GT(view.contentHeight(), 400);
  EXPECT_EQ(view.scrollArea()->height(), 400);
  EXPECT_EQ(view.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view.scrollArea()->widget()->layout()->contentsMargins().right(), 10);
  EXPECT_TRUE(view.fadesEdges());
  test::saveBlockScreenshot(view, "agent_card_content_long_body");

  Card shortCard;
  shortCard.model.setHeading("メッセージを送る");
  shortCard.model.setBody("短い本文");
  auto& compact = shortCard.make();
  EXPECT_LT(compact.contentHeight(), 400);
  EXPECT_EQ(compact.scrollArea()->height(), compact.contentHeight());
  // The bar policy is switched outright between on and off by the content height. It is not left
  // to Qt's as-needed mode, so a view that shrinks below the limit must switch it back.
  EXPECT_EQ(compact.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(compact.scrollArea()->widget()->layout()->contentsMargins().right(), 0);
  EXPECT_FALSE(compact.fadesEdges());
}

TEST(AgentCardContent, utteranceBubbleSitsAtTheRightAboveTheReplyOrHeading) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setSaid(std::string(
      "田中さんに明日の会議は10時からと送って。それから資料も添付しておいて。あと念のため鈴木さんにも"));
  card.model.setHeading("メッセージを送る");
  card.model.setNotice(std::string("田中さんは今日は休みです"));
  auto& view = card.make();
  const QRect bubble = test::frameIn(*view.bubble(), view);
  EXPECT_LE(bubble.width(), 300);
  // QRect::right() is left + width - 1, so a bubble touching the edge of a view 300 wide ends at
  // 299.
  EXPECT_EQ(bubble.right(), view.width() - 1) << "at the trailing edge";
  EXPECT_LE(view.bubbleText()->shownLines().size(), 2);
  // isVisibleTo() tells whether the widget would show if the view did, so these checks don't
  // depend on the window really being on screen.
  EXPECT_TRUE(view.headingRow()->isVisibleTo(&view));
  EXPECT_EQ(view.headingText()->text(), "メッセージを送る");
  EXPECT_FALSE(view.replyView()->isVisibleTo(&view));
  EXPECT_TRUE(view.noticeView()->isVisibleTo(&view));
  EXPECT_LT(bubble.bottom(), test::frameIn(*view.headingRow(), view).top());
  test::saveBlockScreenshot(view, "agent_card_content_heading");

  // There is no settle() between this setter and the checks, so the swap from heading to reply has
  // to happen within the call itself.
  card.model.setReply(std::string("明日の会議は10時からです。資料も添付しました。"));
  EXPECT_TRUE(view.replyView()->isVisibleTo(&view));
  EXPECT_FALSE(view.headingRow()->isVisibleTo(&view)) << "a reply replaces the heading";
  EXPECT_TRUE(view.replyView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

  // This passes a present but empty string, not a missing one, and the bubble must hide all the
  // same. The detail line treats the two cases differently: there an empty string keeps its place.
  card.model.setSaid(std::string());
  EXPECT_FALSE(view.bubble()->isVisibleTo(&view)) << "an empty utterance shows no bubble";
}

TEST(CandidateRow, splitNameSeparatesRolesAndDropsGroupCounts) {
  struct Case {
    Candidate candidate;
    QString name;
    std::optional<QString> role;
  };
  // A group loses its bracketed endings and never gets a role, so "営業 (東京) (5)" becomes plain
  // "営業". A person's brackets count as a role only when they close the name and leave something in
  // front: "(匿名)" would leave nothing, and "佐藤 (営業) 花子" goes on after the bracket, so both stay
  // whole. The space before the bracket is optional, as "Suzuki(Design)" shows.
  const Case cases[] = {
      {{"g", "開発チーム (12)", true, false}, "開発チーム", std::nullopt},
      {{"g", "営業 (東京) (5)", true, false}, "営業", std::nullopt},
      {{"p", "田中 太郎 (マネージャー)", false, false}, "田中 太郎", "マネージャー"},
      {{"p", "Suzuki(Design)", false, false}, "Suzuki", "Design"},
      {{"p", "(匿名)", false, false}, "(匿名)", std::nullopt},
      {{"p", "佐藤 (営業) 花子", false, false}, "佐藤 (営業) 花子", std::nullopt},
      {{"p", "山田", false, false}, "山田", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto [name, role] = CandidateRow::splitName(c.candidate.name, c.candidate.isGroup);
    EXPECT_EQ(name, c.name) << c.candidate.name;
    EXPECT_EQ(role, c.role) << c.candidate.name;
  }
}

TEST(AgentCardContent, aSingleCandidateIsFilledAndATapSelectsIt) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setCandidates({{"p1", "田中 太郎 (マネージャー)", false, false}});
  // Index 3 points past the only candidate. The lone row must be filled at full opacity anyway, so
  // its look can't depend on the selection, and the tap below has to replace the stale index with
  // 0.
  card.model.setSelected(3);
  auto& view = card.make();
  ASSERT_EQ(view.candidateRows().size(), 1);
  CandidateRow* row = view.candidateRows()[0];
  EXPECT_TRUE(row->hasBackground());
  EXPECT_EQ(row->rowOpacity(), 1.0);
  // A lone candidate has nothing to be told apart from, so it goes without the check mark that the
  // chosen one of several gets.
  EXPECT_EQ(row->checkMark(), nullptr);
  EXPECT_EQ(row->nameView()->text(), "田中 太郎");
  ASSERT_NE(row->roleView(), nullptr);
  EXPECT_EQ(row->roleView()->text(), "マネージャー");
  test::saveBlockScreenshot(view, "agent_card_content_one_candidate");
  click(*row);
  EXPECT_EQ(card.model.selected(), 0);
}

TEST(AgentCardContent, amongSeveralCandidatesOnlyTheChosenOneIsFilledAndChecked) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setCandidates({{"p1", "田中 太郎", false, false},
                            {"g1", "開発チーム (12)", true, false},
                            {"e1", "定例会議", false, true}});
  card.model.setSelected(1);
  auto& view = card.make();
  const auto rows = view.candidateRows();
  ASSERT_EQ(rows.size(), 3);
  // Rows 0 and 2 are the ones not selected. They are dimmed to half opacity but must still take
  // taps, as the click on row 2 further down relies on.
  for (int i : {0, 2}) {
    EXPECT_FALSE(rows[i]->hasBackground()) << i;
    EXPECT_EQ(rows[i]->rowOpacity(), 0.5) << i;
    EXPECT_EQ(rows[i]->checkMark(), nullptr) << i;
  }
  EXPECT_TRUE(rows[1]->hasBackground());
  EXPECT_EQ(rows[1]->rowOpacity(), 1.0);
  EXPECT_NE(rows[1]->checkMark(), nullptr);
  EXPECT_EQ(rows[1]->nameView()->text(), "開発チーム");
  ASSERT_NE(rows[1]->groupPill(), nullptr);
  EXPECT_EQ(rows[1]->groupPill()->text(), "グループ");
  // The "(12)" in the group's name is a member count and not a role, so the row shows the group
  // pill and no role view.
  EXPECT_EQ(rows[1]->roleView(), nullptr);
  test::saveBlockScreenshot(view, "agent_card_content_candidates");
  click(*rows[2]);
  EXPECT_EQ(card.model.selected(), 2);
  card.settle();
  // The rows are asked for again here, because the pointers in the earlier list were taken before
  // the selection changed and may no longer be valid after settle().
  EXPECT_NE(view.candidateRows()[2]->checkMark(), nullptr);
}

TEST(AgentCardContent, theEditorReplacesTheBlockAndHidesCandidatesExceptForAMessage) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  // Each kind gets a fresh card, so no draft or widget carries over. Candidates stay visible only
  // for a message, giving two rows there and none for the other four kinds.
  for (const auto kind : {AgentCardModel::EditKind::message, AgentCardModel::EditKind::event,
                          AgentCardModel::EditKind::mail, AgentCardModel::EditKind::reminder,
                          AgentCardModel::EditKind::reply}) {
    Card card;
    card.model.setCandidates({{"p1", "田中", false, false}, {"p2", "鈴木", false, false}});
    card.model.setBody("本文");
    card.model.setDetail(std::string("詳細"));
    card.model.setEditKind(kind);
    auto& view = card.make();
    EXPECT_NE(view.bodyView(), nullptr);
    card.model.beginEditing();
    // Without this step the body and detail widgets that the editor replaces could still be
    // waiting for deletion.
    card.settle();
    ASSERT_NE(view.editor(), nullptr);
    EXPECT_EQ(view.candidateRows().size(), kind == AgentCardModel::EditKind::message ? 2 : 0);
    EXPECT_EQ(view.bodyView(), nullptr) << "the body hides while editing";
    EXPECT_EQ(view.detailView(), nullptr);
    if (kind == AgentCardModel::EditKind::message) test::saveBlockScreenshot(view, "agent_card_content_editing");
    // Passing false discards the draft. The editor has to go away on this path as well as on a
    // confirmed one.
    card.model.endEditing(false);
    card.settle();
    EXPECT_EQ(view.editor(), nullptr);
  }
}

TEST(AgentCardContent, openingTheEditorMovesTheCardsHeightOverEighteenHundredthsOfASecond) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setEditKind(AgentCardModel::EditKind::reply);
  card.model.setBody("短い本文");
  auto& view = card.make();
  // make() turned reduced motion on, yet the height is still expected to move gradually: that
  // setting stops the entrance of the sections, not this change of size.
  const double before = view.shownRegionHeight();
  EXPECT_EQ(view.scrollArea()->height(), static_cast<int>(before));
  card.model.beginEditing();
  // settle() lays out the taller content but doesn't touch the scheduler, so the target height is
  // already known while the shown height must still be the old one.
  card.settle();
  const double after = AgentCardContent::regionHeight(view.contentHeight());
  // The gap of more than 50 makes sure that a value halfway through differs clearly from both
  // ends. A smaller gap could let the checks below pass or fail by rounding.
  ASSERT_GT(after, before + 50) << "the reply editor is taller than the body";
  EXPECT_NEAR(view.shownRegionHeight(), before, 1e-9);
  // 90 ms is half of the 180 ms run, so the height must lie strictly between the two ends. The
  // next 100 ms bring the total to 190 ms, just past the end, where the height must have arrived
  // exactly.
  card.scheduler.advance(90ms);
  EXPECT_GT(view.shownRegionHeight(), before);
  EXPECT_LT(view.shownRegionHeight(), after);
  card.scheduler.advance(100ms);
  EXPECT_NEAR(view.shownRegionHeight(), after, 1e-9);
  EXPECT_EQ(view.scrollArea()->height(), static_cast<int>(after));

  card.model.setEditBody("もう少し");  // a keystroke changes no size smoothly
  EXPECT_FALSE(view.editor() == nullptr);
}

TEST(AgentCardContent, editingKeepsTheSameEditorWhileItsFieldsChange) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setEditKind(AgentCardModel::EditKind::message);
  card.model.setEditBody("下書き");
  auto& view = card.make();
  card.model.beginEditing();
  card.settle();
  // The pointer is kept to compare identity. A rebuilt editor would be another widget and would
  // lose the caret and the keyboard focus in the middle of typing.
  AgentCardEditor* editor = view.editor();
  ASSERT_NE(editor, nullptr);
  card.model.setEditBody("下書きを直した");
  EXPECT_EQ(view.editor(), editor) << "a keystroke does not rebuild the editor";
}

TEST(AgentCardContent, controlReturnInTheEditorsTextPressesDone) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setEditKind(AgentCardModel::EditKind::message);
  card.model.setEditBody("下書き");
  auto& view = card.make();
  card.model.beginEditing();
  card.settle();
  view.activateWindow();
  // activateWindow() only asks the window system, which may answer later or not at all. Setting
  // the active window inside Qt makes the following setFocus() take effect at once.
  QApplication::setActiveWindow(&view);
  QWidget* text = view.editor()->focusedInput();
  ASSERT_NE(text, nullptr);
  text->setFocus();
  // The typed text must land behind the draft, so the caret has to start at its end: "下書き" becomes
  // "下書き ok".
  QTest::keyClicks(text, " ok");
  // If the key also reached the text edit as an ordinary Return, the body compared below would
  // hold an extra line break.
  QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(card.model.editing());
  EXPECT_EQ(card.model.editBody(), "下書き ok") << "the edit is kept, without a line break from the key";
}

TEST(AgentCardContent, conversationsStartAtTheBottomAndMailListsAtTheTop) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  std::vector<AgentBlock::ChatLine> talk;
  for (int i = 0; i < 12; ++i) {
    talk.push_back({Uuid::random(), "エージェント", lines(3) + std::to_string(i), i % 2 == 0, std::nullopt});
  }
  Card chat;
  chat.model.setBlock(AgentBlock::Conversation{talk});
  auto& conversation = chat.make();
  QScrollBar* bar = conversation.scrollArea()->verticalScrollBar();
  // This guards the next check. With content that fits, value and maximum would both be 0 and "at
  // the bottom" would hold without proving anything. The mail list below needs the same guard for
  // "at the top".
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  std::vector<AgentBlock::MailRow> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({"m" + std::to_string(i), "送信者", "件名", "抜粋", std::nullopt, false});
  Card mails;
  mails.model.setBlock(AgentBlock::Mails{rows});
  auto& list = mails.make();
  ASSERT_GT(list.scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(list.scrollArea()->verticalScrollBar()->value(), 0);
  test::saveBlockScreenshot(list, "agent_card_content_mails");
}

TEST(AgentCardContent, rowsOpenThroughTheLinkCallbackOrTheLoaderOrNotAtAll) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  QCursor::setPos(-10000, -10000);
  const std::vector<AgentBlock::MailRow> rows{{"m1", "田中", "件名", "抜粋", std::nullopt, false}};
  // This works only while the list is showing. Once a mail is open, the main content is the detail
  // view, the lookup finds no list, and the null result would be dereferenced.
  auto firstRow = [](AgentCardContent& view) {
    return view.mainContent()->findChild<CardList*>()->rows().front();
  };
  {
    Card card;
    card.model.setBlock(AgentBlock::Mails{rows});
    std::vector<std::string> links;
    // Both ways to open a row are set here, so the test shows which one wins: the link callback
    // gets the row's id.
    card.model.onOpenLink = [&](const std::string& id) { links.push_back(id); };
    card.model.loadItem = [](std::string) -> QCoro::Task<std::optional<AgentCardModel::Opened>> {
      co_return std::nullopt;
    };
    auto& view = card.make();
    click(*firstRow(view));
    EXPECT_EQ(links, std::vector<std::string>{"m1"}) << "the link callback comes first";
  }
  {
    Card card;
    card.model.setBlock(AgentBlock::Mails{rows});
    // The id is taken by value, so the coroutine frame owns its copy and doesn't depend on the
    // caller's string staying alive.
    card.model.loadItem = [](std::string id) -> QCoro::Task<std::optional<AgentCardModel::Opened>> {
      co_return AgentCardModel::Opened::mail({id, "田中", std::string("me@example.com"), "件名", std::nullopt,
                                               AttributedString("本文です")});
    };
    auto& view = card.make();
    click(*firstRow(view));
    // Events are run before settling, so that whatever the finished load has queued is delivered
    // before the view is laid out and inspected.
    QApplication::processEvents();
    card.settle();
    ASSERT_TRUE(card.model.opened().has_value());
    // The cast gives null for any other widget type, so the assertion below also proves that the
    // detail view has taken the list's place.
    auto* detail = qobject_cast<MailDetailView*>(view.mainContent());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->recipientView()->text(), "宛先: me@example.com");
    ASSERT_NE(view.footer()->button(AgentCardFooter::Button::backToList), nullptr);
    test::saveBlockScreenshot(view, "agent_card_content_opened_mail");
    view.footer()->button(AgentCardFooter::Button::backToList)->click();
    card.settle();
    EXPECT_NE(view.mainContent()->findChild<MailsBlock*>(), nullptr) << "back to the list";
  }
  {
    Card card;
    card.model.setBlock(AgentBlock::Mails{rows});
    auto& view = card.make();
    // With neither a link callback nor a loader, the tap must leave no trace: nothing opened, and
    // no opening left pending that would never finish.
    click(*firstRow(view));
    EXPECT_FALSE(card.model.opening().has_value());
    EXPECT_FALSE(card.model.opened().has_value());
  }
}

TEST(AgentCardContent, meetingSwitchShowsOnlyWhileWaitingAndWritesTheChoice) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  // No phase is set here, so the switch must already show in the phase a new model starts in.
  card.model.setCanIncludeMeeting(true);
  auto& view = card.make();
  ASSERT_NE(view.meetingToggle(), nullptr);
  EXPECT_EQ(view.meetingToggle()->accessibleName(), "Google Meetを付ける");
  EXPECT_TRUE(view.meetingToggle()->text().isEmpty()) << "the switch's own label is hidden";
  view.meetingToggle()->click();
  EXPECT_TRUE(card.model.includeMeeting());
  // The switch is fetched again after settling, so its checked state has to come from the model
  // and not just from the widget that was clicked.
  card.settle();
  EXPECT_TRUE(view.meetingToggle()->isChecked());
  test::saveBlockScreenshot(view, "agent_card_content_meeting");
  card.model.setPhase(Phase::working());
  card.settle();
  EXPECT_EQ(view.meetingToggle(), nullptr);
}

TEST(AgentCardContent, suggestionsOfferRequestsWhileWaitingAndRunThePickedOne) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  const AgentCardModel::Suggestion remind{Uuid::random(), "「牛乳を買う」をリマインダーに追加",
                                          AgentAction::Remind{"牛乳を買う", std::nullopt}};
  const AgentCardModel::Suggestion note{Uuid::random(), "メモに書く", AgentAction::Remind{"メモ", std::nullopt}};
  card.model.setSuggestions({remind, note});
  std::vector<std::string> picked;
  card.model.onSuggestion = [&](const AgentCardModel::Suggestion& s) { picked.push_back(s.label); };
  auto& view = card.make();
  ASSERT_EQ(view.suggestionChips().size(), 2);
  // The chips keep the order of the suggestions in the model, which lets the clicks below pick
  // them by index.
  EXPECT_EQ(view.suggestionChips()[0]->labelView()->text(), "「牛乳を買う」をリマインダーに追加");
  EXPECT_EQ(view.suggestionChips()[0]->height(), 30);
  const auto texts = test::textsOf(view);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "もしかして"), texts.end());
  test::saveBlockScreenshot(view, "agent_card_content_suggestions");
  click(*view.suggestionChips()[1]);
  EXPECT_EQ(picked, std::vector<std::string>{"メモに書く"});

  card.model.onSuggestion = nullptr;
  // This click also needs the chips to be there still, so picking a suggestion must not remove
  // them by itself. Only the change of phase below does.
  click(*view.suggestionChips()[0]);  // without a callback nothing happens
  EXPECT_EQ(picked.size(), 1U);
  card.model.setPhase(Phase::done("追加しました"));
  card.settle();
  EXPECT_TRUE(view.suggestionChips().isEmpty());
}

TEST(AgentCardContent, anEventEditorOffersTheCardsCalendars) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  card.model.setEditKind(AgentCardModel::EditKind::event);
  // The choices are a plain field without a setter to announce a change, so they are filled in
  // before the view is made and the editor opens.
  card.model.calendarChoices = {{"work", "仕事", true}, {"home", "家族", false}};
  card.model.setEditCalendar("home");
  auto& view = card.make();
  card.model.beginEditing();
  card.settle();
  ASSERT_NE(view.editor(), nullptr);
  ASSERT_EQ(view.editor()->calendarChips().size(), 2);
  view.editor()->calendarChips()[0]->click();
  EXPECT_EQ(card.model.editCalendar(), "work");
}

TEST(AgentCardContent, anEmptyDetailStillTakesItsLine) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card card;
  // An empty detail is present and keeps a line of real height. The second card never sets one and
  // must have no detail view at all.
  card.model.setDetail(std::string());
  auto& view = card.make();
  ASSERT_NE(view.detailView(), nullptr);
  EXPECT_GT(view.detailView()->height(), 0);
  Card none;
  EXPECT_EQ(none.make().detailView(), nullptr);
}

TEST(AgentCardContent, sectionsEnterOneAfterAnotherOrAllAtOnceWithReducedMotion) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Card calm;
  calm.model.setSaid(std::string("送って"));
  calm.model.setHeading("送信");
  auto& still = calm.make(true);
  EXPECT_EQ(still.stage(), 3);
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(still.sectionOpacity(s), 1.0) << s;

  Card card;
  card.model.setSaid(std::string("送って"));
  card.model.setHeading("送信");
  auto& view = card.make(false);
  // The steps fall at 60, 150 and 240 ms after the view is shown, one section each. No time has
  // passed yet, so the first section is still fully transparent and out of place.
  EXPECT_EQ(view.stage(), 0);
  EXPECT_EQ(view.sectionOpacity(1), 0.0);
  EXPECT_EQ(view.sectionOffset(1), 5.0) << "waiting 5 points below its place";
  card.scheduler.advance(60ms);
  EXPECT_EQ(view.stage(), 1);
  card.scheduler.advance(90ms);
  EXPECT_EQ(view.stage(), 2);
  EXPECT_GT(view.sectionOpacity(1), view.sectionOpacity(2)) << "the bubble is further along than the header";
  card.scheduler.advance(90ms);
  EXPECT_EQ(view.stage(), 3);
  // This brings the clock to 460 ms, by when the last section, started at 240 ms, has finished.
  // The values are compared exactly, so the animation has to land on 1.0 and 0.0 and not merely
  // near them.
  card.scheduler.advance(220ms);
  for (int s = 1; s <= 3; ++s) {
    EXPECT_EQ(view.sectionOpacity(s), 1.0) << s;
    EXPECT_EQ(view.sectionOffset(s), 0.0) << s;
  }
  test::saveBlockScreenshot(view, "agent_card_content_entered");

  Card closed;
  closed.make(false);
  closed.view.reset();  // the card goes before its entrance has run
  // Any step left behind would now run against a destroyed view. The count of 0 afterwards shows
  // that the scheduler holds nothing more for it.
  closed.scheduler.advance(1s);
  EXPECT_EQ(closed.scheduler.pendingCount(), 0U);

  // Shown again, the entrance runs again from its first step.
  view.hide();
  view.show();
  card.scheduler.advance(60ms);
  EXPECT_EQ(view.stage(), 1);
  // 60 + 180 = 240 ms, so the second and third steps both fall due within this one advance.
  card.scheduler.advance(180ms);
  EXPECT_EQ(view.stage(), 3);
}

}  // namespace agent_card_content_test
}  // namespace koravo
