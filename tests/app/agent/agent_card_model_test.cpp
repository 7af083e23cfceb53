/*
 * Checks the agent card's phase, editor, change signal and item loading without any window. The
 * editor tests follow one cycle: beginEditing takes a snapshot, the setters change fields, and
 * endEditing keeps or restores them, rebuilds and then reports. The loading tests swap in a loader
 * that stops at a Gate, so a test can look at the card in mid-load and then finish the load
 * itself, on its own call stack.
 */
#include "app/agent/agent_card_model.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using Phase = AgentCardModel::Phase;
using EditKind = AgentCardModel::EditKind;
using Opened = AgentCardModel::Opened;

// A fixed instant, 20000 whole days and nine hours after WallTime's zero, so no result depends on
// the clock.
const WallTime kNine = WallTime{} + std::chrono::hours(24 * 20000 + 9);

// Kind and text must both match: done("x") and failed("x") share their text and still differ.
TEST(AgentCardPhase, EqualOnlyWithTheSameCaseAndText) {
  struct Case {
    Phase a;
    Phase b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {Phase::done("送信しました"), Phase::done("送信しました"), true},
      {Phase::done("送信しました"), Phase::done("登録しました"), false},
      {Phase::done("x"), Phase::failed("x"), false},
      {Phase::failed("x"), Phase::failed("x"), true},
      {Phase::waiting(), Phase::waiting(), true},
      {Phase::waiting(), Phase::working(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << static_cast<int>(c.a.kind) << c.a.text;
}

// Counts what the editor tells its listeners.
struct EditorProbe {
  // Both lambdas hold this probe's address, so it must not be copied or moved, and the card must
  // not call them once the probe is gone.
  explicit EditorProbe(AgentCardModel& card) {
    card.rebuild = [this](AgentCardModel&) { ++rebuilds; };
    card.onEditingChanged = [this](bool editing) { reports.push_back(editing); };
  }
  int rebuilds = 0;
  std::vector<bool> reports;
};

// beginEditing needs a waiting phase and an edit kind at once. If either is missing it leaves
// neither a snapshot nor a report.
TEST(AgentCardEditor, OpensOnlyWhileWaitingWithSomethingToEdit) {
  struct Case {
    const char* name;
    Phase phase;
    std::optional<EditKind> kind;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"waiting message", Phase::waiting(), EditKind::message, true},
      {"waiting event", Phase::waiting(), EditKind::event, true},
      {"waiting reply", Phase::waiting(), EditKind::reply, true},
      {"waiting, nothing editable", Phase::waiting(), std::nullopt, false},
      {"working", Phase::working(), EditKind::event, false},
      {"done", Phase::done("登録しました"), EditKind::event, false},
      {"failed", Phase::failed("送れませんでした"), EditKind::mail, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentCardModel card;
    EditorProbe probe(card);
    card.setPhase(c.phase);
    card.setEditKind(c.kind);
    card.beginEditing();
    EXPECT_EQ(card.editing(), c.opens);
    EXPECT_EQ(card.snapshot().has_value(), c.opens);
    EXPECT_EQ(probe.reports, c.opens ? std::vector<bool>{true} : std::vector<bool>{});
  }
}

TEST(AgentCardEditor, ASecondOpenKeepsTheFirstSnapshot) {
  AgentCardModel card;
  EditorProbe probe(card);
  // No phase is set, because a new card already waits; an edit kind is all the editor still needs.
  card.setEditKind(EditKind::message);
  card.setEditBody("明日の件です");
  card.beginEditing();
  card.setEditBody("明日の件、了解です");
  // The open editor ignores this call. A new snapshot here would hold the second text, and the
  // cancel below would restore that one.
  card.beginEditing();
  EXPECT_EQ(probe.reports, std::vector<bool>{true});
  card.endEditing(false);
  EXPECT_EQ(card.editBody(), "明日の件です");
}

// On false, endEditing first puts the snapshot back; then, in either case, it repairs the span. An
// end at or before the start becomes the start plus 30 minutes, so 11:00 to 10:00 turns into 11:00
// to 11:30, which is kNine + 150min.
TEST(AgentCardEditor, ClosingKeepsOrRestoresAndRepairsTheSpan) {
  struct Fields {
    std::string title;
    WallTime start;
    WallTime end;
  };
  struct Case {
    const char* name;
    Fields before;  // when the editor opened
    Fields edited;
    bool keep;
    Fields after;
  };
  // The last case fixes the order of the two steps: the snapshot's 9:00 to 8:00 is restored first
  // and then repaired to 9:00 to 9:30.
  const std::vector<Case> cases = {
      {"kept", {"定例", kNine, kNine + 1h}, {"定例2", kNine + 1h, kNine + 3h}, true, {"定例2", kNine + 1h, kNine + 3h}},
      {"undone", {"定例", kNine, kNine + 1h}, {"定例2", kNine + 1h, kNine + 3h}, false, {"定例", kNine, kNine + 1h}},
      {"kept with end equal to start",
       {"a", kNine, kNine + 1h},
       {"a", kNine, kNine},
       true,
       {"a", kNine, kNine + 30min}},
      {"kept with end before start",
       {"a", kNine, kNine + 1h},
       {"a", kNine + 2h, kNine + 1h},
       true,
       {"a", kNine + 2h, kNine + 150min}},
      {"undone after the start moved past the end",
       {"a", kNine, kNine + 1h},
       {"a", kNine + 5h, kNine + 1h},
       false,
       {"a", kNine, kNine + 1h}},
      {"undone to fields that were already inverted",
       {"a", kNine, kNine - 1h},
       {"a", kNine + 5h, kNine + 6h},
       false,
       {"a", kNine, kNine + 30min}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentCardModel card;
    EditorProbe probe(card);
    card.setEditKind(EditKind::event);
    card.setEditTitle(c.before.title);
    card.setEditStart(c.before.start);
    card.setEditEnd(c.before.end);
    card.setEditBody("本文");
    card.setEditSubject("件名");
    card.setEditHasDue(true);
    card.setEditCalendar("work");
    card.beginEditing();
    card.setEditTitle(c.edited.title);
    card.setEditStart(c.edited.start);
    card.setEditEnd(c.edited.end);
    // An undo must cover more than title and times, so a cancelled case changes these four as well
    // and expects them back.
    if (!c.keep) {
      card.setEditBody("書き換え");
      card.setEditSubject("別件");
      card.setEditHasDue(false);
      card.setEditCalendar("home");
    }
    card.endEditing(c.keep);

    EXPECT_FALSE(card.editing());
    EXPECT_FALSE(card.snapshot().has_value());
    EXPECT_EQ(card.editTitle(), c.after.title);
    EXPECT_EQ(card.editStart(), c.after.start);
    EXPECT_EQ(card.editEnd(), c.after.end);
    if (!c.keep) {
      EXPECT_EQ(card.editBody(), "本文");
      EXPECT_EQ(card.editSubject(), "件名");
      EXPECT_TRUE(card.editHasDue());
      EXPECT_EQ(card.editCalendar(), "work");
    }
    EXPECT_EQ(probe.rebuilds, 1);
    EXPECT_EQ(probe.reports, (std::vector<bool>{true, false}));
  }
}

// A listener told of the close may read the rebuilt card, so rebuild runs first, with the edited
// title already in place.
TEST(AgentCardEditor, RebuildsFromTheEditsBeforeReportingTheClose) {
  AgentCardModel card;
  std::vector<std::string> order;
  card.rebuild = [&](AgentCardModel& built) { order.push_back("rebuild " + built.editTitle()); };
  card.onEditingChanged = [&](bool editing) { order.push_back(editing ? "open" : "closed"); };
  card.setEditKind(EditKind::reminder);
  card.beginEditing();
  card.setEditTitle("牛乳を買う");
  card.endEditing(true);
  EXPECT_EQ(order, (std::vector<std::string>{"open", "rebuild 牛乳を買う", "closed"}));
}

// Without an open editor endEditing skips the repair, the rebuild and the report, so a caller may
// close without asking first.
TEST(AgentCardEditor, ClosingAClosedEditorDoesNothing) {
  AgentCardModel card;
  EditorProbe probe(card);
  card.setEditKind(EditKind::event);
  card.setEditStart(kNine);
  card.setEditEnd(kNine);  // not repaired: the editor never opened
  card.endEditing(true);
  card.endEditing(false);
  EXPECT_EQ(probe.rebuilds, 0);
  EXPECT_TRUE(probe.reports.empty());
  EXPECT_EQ(card.editEnd(), kNine);
}

// A setter emits changed when the new value differs from the old. The ten setter calls below give
// six signals: one for the heading, two for the phase, one each for selection, block and
// suggestions.
TEST(AgentCardModel, AnnouncesChangesOfPublishedFieldsOnly) {
  AgentCardModel card;
  int changes = 0;
  QObject::connect(&card, &AgentCardModel::changed, [&] { ++changes; });
  card.setHeading("予定を登録");
  card.setHeading("予定を登録");
  card.setPhase(Phase::done("登録しました"));
  card.setPhase(Phase::done("登録しました"));
  card.setPhase(Phase::done("変更しました"));
  card.setSelected(2);
  card.setBlock(AgentBlock::outgoing("了解です"));
  card.setBlock(AgentBlock::outgoing("了解です"));
  // Held in one variable because Uuid::random() would give a second suggestion with the same
  // wording another id.
  const AgentCardModel::Suggestion openSlack{Uuid::random(), "Slackを開く", AgentAction(AgentAction::OpenApp{"Slack"})};
  card.setSuggestions({openSlack});
  card.setSuggestions({openSlack});
  EXPECT_EQ(changes, 6);
  card.externalLabel = "Gmailで開く";  // not published
  card.doneOutcome = HUDOutcome::of(HUDOutcome::Kind::sent);
  card.calendarChoices = {{"work", "仕事", true}};
  EXPECT_EQ(changes, 6);
}

// A load the test finishes when it wants.
struct Gate {
  struct Wait {
    Gate* gate;
    bool await_ready() const noexcept { return false; }
    // There is room for one handle: a second wait before open() would overwrite the first.
    void await_suspend(std::coroutine_handle<> handle) { gate->waiting = handle; }
    void await_resume() const noexcept {}
  };
  Wait wait() { return {this}; }
  void open() {
    ASSERT_TRUE(waiting) << "no load is waiting";
    // The handle is cleared before the coroutine resumes, so one that waits again during resume()
    // can store its new handle without having it wiped afterwards.
    std::exchange(waiting, {}).resume();
  }
  std::coroutine_handle<> waiting;
};

AgentBlock::MailDetail mail(std::string id) {
  AgentBlock::MailDetail detail;
  detail.id = std::move(id);
  detail.from = "佐藤";
  detail.subject = "見積もり";
  return detail;
}

class OpenItem : public testing::Test {
 protected:
  void SetUp() override {
    // The id comes by value, so the coroutine frame keeps it across the wait. The result is picked
    // after the gate opens, which lets a test set failLoad up to that point.
    card.loadItem = [this](std::string id) -> QCoro::Task<std::optional<Opened>> {
      loads.push_back(id);
      co_await gate.wait();
      if (failLoad) throw std::runtime_error("offline");
      if (id == "missing") co_return std::nullopt;
      co_return Opened::mail(mail(id));
    };
    card.onOpened = [this](const std::optional<std::string>& id) { openedReports.push_back(id); };
    card.onActivity = [this] { ++activity; };
  }

  AgentCardModel card;
  Gate gate;
  bool failLoad = false;
  std::vector<std::string> loads;
  std::vector<std::optional<std::string>> openedReports;
  int activity = 0;
};

// openItem sets opening and reports activity before the load has finished. The end of the load
// clears opening, publishes the item and reports activity a second time.
TEST_F(OpenItem, LoadsOneItemAtATime) {
  card.openItem("m1");
  EXPECT_EQ(card.opening(), "m1");
  EXPECT_EQ(activity, 1);
  EXPECT_FALSE(card.opened().has_value());

  card.openItem("m2");  // ignored while the first load runs, whatever its identifier
  EXPECT_EQ(loads, std::vector<std::string>{"m1"});

  gate.open();
  EXPECT_FALSE(card.opening().has_value());
  ASSERT_TRUE(card.opened().has_value());
  EXPECT_EQ(card.opened()->id(), "m1");
  EXPECT_EQ(openedReports, (std::vector<std::optional<std::string>>{"m1"}));
  EXPECT_EQ(activity, 2);

  // Once the load is over the next one may start.
  card.openItem("m2");
  gate.open();
  EXPECT_EQ(card.opened()->id(), "m2");
}

// An exception and an empty result end alike: the item shown before is gone, told by a single
// report of none, and the exception does not reach the caller.
TEST_F(OpenItem, ALoadThatYieldsNothingStillEnds) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "nothing found");
    card.setOpened(Opened::mail(mail("earlier")));
    openedReports.clear();
    failLoad = fail;
    card.openItem("missing");
    gate.open();
    EXPECT_FALSE(card.opening().has_value());
    EXPECT_FALSE(card.opened().has_value());
    EXPECT_EQ(openedReports, (std::vector<std::optional<std::string>>{std::nullopt}));
  }
}

TEST_F(OpenItem, WithoutALoaderNothingStarts) {
  card.loadItem = nullptr;
  card.openItem("m1");
  EXPECT_FALSE(card.opening().has_value());
  EXPECT_EQ(activity, 0);
}

TEST_F(OpenItem, ClosingTheItemIsToldAsNone) {
  AgentBlock::PRDetail pr;
  pr.id = "koravo/voice#12";
  card.setOpened(Opened::pullRequest(pr));
  card.setOpened(std::nullopt);
  EXPECT_EQ(openedReports, (std::vector<std::optional<std::string>>{"koravo/voice#12", std::nullopt}));
}

// The load is still suspended when the card's scope ends, and open() then resumes it. Whatever
// follows the load must notice that the card is gone and not call onOpened. The gate stays outside
// the scope because it is opened after that.
TEST(AgentCardOpen, ACardReleasedDuringALoadIsLeftAlone) {
  Gate gate;
  std::optional<std::string> reported;
  {
    AgentCardModel card;
    card.loadItem = [&gate](std::string id) -> QCoro::Task<std::optional<Opened>> {
      co_await gate.wait();
      co_return Opened::mail(mail(id));
    };
    card.onOpened = [&](const std::optional<std::string>& id) { reported = id; };
    card.openItem("m1");
  }
  gate.open();
  EXPECT_FALSE(reported.has_value());
}

}  // namespace
}  // namespace koravo
