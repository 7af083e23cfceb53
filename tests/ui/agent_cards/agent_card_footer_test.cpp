/*
 * Checks which buttons and status a card's footer shows for a given model state, and what pressing
 * those buttons does. Each test fills the model of a Fixture first, then calls make(), which
 * builds the footer over that model and lays it out so that frames can be measured. Changes that
 * swap the footer's contents, such as starting to edit, are followed by settle() before the
 * buttons are looked up again. Results are read back through counters, model getters and the
 * button labels in display order.
 */
#include "ui/agent_cards/agent_card_footer.h"

#include "app/agent/agent_card_model.h"
#include "tests/support/manual_scheduler.h"
#include "tests/ui/agent_cards/card_test_input.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/card_button.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/progress_line.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace agent_card_footer_test {

using test::click;

using Button = AgentCardFooter::Button;
using Phase = AgentCardModel::Phase;

// Members are destroyed in reverse order, so the footer goes before the scheduler and model it was
// built with. Its callbacks capture this Fixture's address, so a Fixture must stay where it was
// created.
struct Fixture {
  test::ManualScheduler scheduler;
  AgentCardModel model;
  int confirms = 0;
  int cancels = 0;
  std::unique_ptr<AgentCardFooter> footer;

  // Gives the model both decision labels, so a test that wants no confirm button has to clear that
  // one itself.
  Fixture() {
    model.setCancelLabel("キャンセル");
    model.setConfirmLabel(std::string("送信"));
  }
  // Model state that should be there from the first layout must be set before this call. A second
  // call destroys the earlier footer, and references to it then dangle.
  AgentCardFooter& make() {
    footer = std::make_unique<AgentCardFooter>(scheduler, model, [this] { ++confirms; }, [this] { ++cancels; });
    test::layOut(*footer);
    return *footer;
  }
  // Deletions queued with deleteLater() normally wait for the event loop. Delivering them here
  // removes such widgets before the new layout pass. make() must have run first, since the footer
  // is dereferenced.
  void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::layOut(*footer);
  }
};

// Keeps the order of shownButtons(), so comparing the result checks order as well as presence. A
// footer without buttons gives an empty vector.
std::vector<std::string> labels(const AgentCardFooter& footer) {
  std::vector<std::string> out;
  for (const CardButton* b : footer.shownButtons()) out.push_back(b->text().toStdString());
  return out;
}

QRect frame(const QWidget& w, const AgentCardFooter& footer) { return test::frameIn(w, footer); }

TEST(AgentCardFooter, waitingCardShowsEditLinkCancelAndConfirmAndEachActs) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Fixture f;
  f.model.setEditKind(AgentCardModel::EditKind::message);
  f.model.setLinkLabel(std::string("Slackで開く"));
  int links = 0;
  f.model.onLink = [&] { ++links; };
  auto& footer = f.make();
  EXPECT_EQ(labels(footer), (std::vector<std::string>{"編集", "Slackで開く", "キャンセル", "送信"}));
  const CardButton* cancel = footer.button(Button::cancel);
  EXPECT_EQ(cancel->keyHint(), "esc");
  EXPECT_FALSE(cancel->icon().has_value());
  const CardButton* confirm = footer.button(Button::confirm);
  EXPECT_EQ(confirm->kind(), CardButton::Kind::primary);
  EXPECT_EQ(confirm->icon(), Icon::cornerDownLeft);
  EXPECT_TRUE(confirm->keyHint().isEmpty());
  EXPECT_EQ(footer.button(Button::edit)->icon(), Icon::pencil);
  EXPECT_EQ(footer.button(Button::link)->icon(), Icon::externalLink);
  // QRect::right() is left + width - 1, so a button flush with the edge of a 360-wide footer ends
  // at 359, hence width() - 1.
  EXPECT_EQ(frame(*confirm, footer).right(), footer.width() - 1) << "confirm at the right edge";
  EXPECT_EQ(frame(*footer.button(Button::edit), footer).left(), 0) << "edit at the left edge";
  EXPECT_EQ(confirm->height(), 28);
  test::saveBlockScreenshot(footer, "agent_card_footer_waiting");

  footer.button(Button::link)->click();
  footer.button(Button::cancel)->click();
  footer.button(Button::confirm)->click();
  EXPECT_EQ(links, 1);
  EXPECT_EQ(f.cancels, 1);
  EXPECT_EQ(f.confirms, 1);
  // Edit is pressed last because entering edit mode replaces these buttons with the editor's own
  // pair.
  footer.button(Button::edit)->click();
  EXPECT_TRUE(f.model.editing());
}

// Without secure input, cancel hints "esc" and confirm carries a return arrow. The secure flag
// takes both away but leaves the buttons in place.
TEST(AgentCardFooter, secureInputNamesNoKeyForItsButtons) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Fixture f;
  f.model.setSecureInput(true);
  f.model.setConfirmLabel(std::string("入力"));
  auto& footer = f.make();
  EXPECT_TRUE(footer.button(Button::cancel)->keyHint().isEmpty());
  // Its confirming chord is fired by no gesture on this desktop.
  EXPECT_TRUE(footer.button(Button::confirm)->keyHint().isEmpty());
  EXPECT_FALSE(footer.button(Button::confirm)->icon().has_value());
  test::saveBlockScreenshot(footer, "agent_card_footer_secure");
}

TEST(AgentCardFooter, aBareWaitingCardShowsOnlyCancelAtTheRight) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Fixture f;
  // The fixture's constructor has already set a confirm label, so it is cleared here. Without one
  // there is no confirm button, and cancel takes over the right edge.
  f.model.setConfirmLabel(std::nullopt);
  f.model.setLinkLabel(std::string("リンク"));  // a label without an action shows nothing
  auto& footer = f.make();
  EXPECT_EQ(labels(footer), std::vector<std::string>{"キャンセル"});
  EXPECT_EQ(frame(*footer.button(Button::cancel), footer).right(), footer.width() - 1);
}

TEST(AgentCardFooter, editorShowsCancelAndDoneAndControlReturnPressesDone) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Fixture f;
  f.model.setEditKind(AgentCardModel::EditKind::message);
  // Cancelling restores the body that was there when editing began, so it is set before
  // beginEditing().
  f.model.setEditBody("元の文");
  auto& footer = f.make();
  f.model.beginEditing();
  f.settle();
  EXPECT_EQ(labels(footer), (std::vector<std::string>{"キャンセル", "完了"}));
  EXPECT_EQ(footer.button(Button::editorCancel)->keyHint(), "esc");
  EXPECT_EQ(footer.button(Button::editorDone)->keyHint(), "Ctrl+Return");
  test::saveBlockScreenshot(footer, "agent_card_footer_editing");

  f.model.setEditBody("直した文");
  footer.button(Button::editorCancel)->click();
  EXPECT_FALSE(f.model.editing());
  EXPECT_EQ(f.model.editBody(), "元の文") << "cancel puts the draft back";
  EXPECT_EQ(f.cancels, 0) << "the card itself is not cancelled";
  f.settle();

  // The second round ends with done. The earlier cancel put "元の文" back, so finding the new text at
  // the end shows that done kept the draft.
  f.model.beginEditing();
  f.settle();
  f.model.setEditBody("直した文");
  // Key shortcuts in Qt apply to the active window, so the footer is made active before
  // Ctrl+Return is sent to it.
  footer.activateWindow();
  QApplication::setActiveWindow(&footer);
  QTest::keyClick(&footer, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(f.model.editing());
  EXPECT_EQ(f.model.editBody(), "直した文");
  // Ctrl+Return ends the edit without also confirming the card.
  EXPECT_EQ(f.confirms, 0);
}

TEST(AgentCardFooter, openedItemShowsBackOutsideAndCancel) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Fixture f;
  AgentBlock::MailDetail mail{"mail-7", "田中", std::nullopt, "件名", std::nullopt, AttributedString("本文")};
  std::vector<std::optional<std::string>> told;
  int activity = 0;
  std::vector<std::string> outside;
  // The callbacks are attached before setOpened() so that the opening itself is recorded. told
  // receives one entry for the opening and then nullopt for the return to the list, which makes
  // two.
  f.model.onOpened = [&](const std::optional<std::string>& id) { told.push_back(id); };
  f.model.onActivity = [&] { ++activity; };
  f.model.setOpened(AgentCardModel::Opened::mail(mail));
  f.model.externalLabel = "メールで開く";
  f.model.openExternally = [&](const std::string& id) { outside.push_back(id); };
  auto& footer = f.make();
  EXPECT_EQ(labels(footer), (std::vector<std::string>{"一覧", "メールで開く", "キャンセル"}));
  EXPECT_EQ(footer.button(Button::backToList)->icon(), Icon::chevronLeft);
  test::saveBlockScreenshot(footer, "agent_card_footer_opened");
  footer.button(Button::openOutside)->click();
  EXPECT_EQ(outside, std::vector<std::string>{"mail-7"});
  footer.button(Button::backToList)->click();
  EXPECT_FALSE(f.model.opened().has_value());
  ASSERT_EQ(told.size(), 2U);
  EXPECT_EQ(told.back(), std::nullopt);
  EXPECT_EQ(activity, 1);

  // The same mail is opened with neither an external label nor an opener, which leaves out the
  // middle button.
  Fixture g;
  g.model.setOpened(AgentCardModel::Opened::mail(mail));
  auto& plain = g.make();
  EXPECT_EQ(labels(plain), (std::vector<std::string>{"一覧", "キャンセル"}));
}

// The same long text goes through two fixtures. With no action the status stays on one line; with
// a close action it wraps over several lines and the button sits beneath it.
TEST(AgentCardFooter, finishedCardShowsItsStatusRightAlignedAndWrapsOnlyWithActions) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  const std::string longText =
      "田中さんに送信しました。返信が来たらお知らせします。念のため、送った内容は履歴からいつでも確認できます。";
  Fixture f;
  f.model.setPhase(Phase::done(longText));
  auto& bare = f.make();
  EXPECT_TRUE(bare.shownButtons().isEmpty());
  ASSERT_NE(bare.statusText(), nullptr);
  EXPECT_EQ(bare.statusText()->text().toStdString(), longText);
  EXPECT_EQ(bare.statusText()->shownLines().size(), 1);
  EXPECT_GE(bare.statusRow()->height(), 28);
  EXPECT_EQ(frame(*bare.statusText(), bare).right(), bare.width() - 1) << "right-aligned";
  test::saveBlockScreenshot(bare, "agent_card_footer_done");

  Fixture g;
  int closed = 0;
  g.model.onResultClose = [&] { ++closed; };
  g.model.setPhase(Phase::failed(longText));
  auto& footer = g.make();
  EXPECT_GT(footer.statusText()->shownLines().size(), 1);
  EXPECT_EQ(labels(footer), std::vector<std::string>{"閉じる"});
  EXPECT_EQ(frame(*footer.button(Button::closeResult), footer).right(), footer.width() - 1);
  // bottom() is the last pixel row inside the status row, so a strictly greater top means the two
  // do not overlap.
  EXPECT_GT(frame(*footer.button(Button::closeResult), footer).top(), frame(*footer.statusRow(), footer).bottom());
  footer.button(Button::closeResult)->click();
  EXPECT_EQ(closed, 1);
  test::saveBlockScreenshot(footer, "agent_card_footer_failed_with_close");
}

TEST(AgentCardFooter, aDoneTextTheReasonLocalizerDoesNotKnowIsShownUnchanged) {
  test::ScopedCardLocale locale(DisplayLanguage::English, "en_US");
  Fixture g;
  // The card language is English, so this Japanese sentence is one that would need a translation.
  // With none known, the original comes through rather than an empty status.
  g.model.setPhase(Phase::done("まだ訳のない結果の文"));
  EXPECT_EQ(g.make().statusText()->text(), "まだ訳のない結果の文") << "an unknown one is shown unchanged";
}

TEST(AgentCardFooter, workingCardShowsProgressAndGreysOutCopyAndLinkButNotClose) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  Fixture f;
  f.model.setPhase(Phase::working());
  f.model.setWorkingLabel("送信しています");
  f.model.setResultCopyLabel(std::string("コピー"));
  f.model.onResultCopy = [] {};
  f.model.setLinkLabel(std::string("開く"));
  // The callback does nothing, but having one attached is what makes the link button appear with
  // its label.
  f.model.onLink = [] {};
  int closed = 0;
  f.model.onResultClose = [&] { ++closed; };
  auto& footer = f.make();
  ASSERT_NE(footer.progressLine(), nullptr);
  EXPECT_EQ(footer.progressLine()->label(), "送信しています");
  EXPECT_EQ(labels(footer), (std::vector<std::string>{"コピー", "開く", "閉じる"}));
  EXPECT_FALSE(footer.button(Button::copyResult)->isEnabled());
  EXPECT_FALSE(footer.button(Button::link)->isEnabled());
  EXPECT_TRUE(footer.button(Button::closeResult)->isEnabled());
  int copies = 0;
  // The counting callback is attached once the footer exists. Copy is disabled in this phase, so
  // the count must stay at 0.
  f.model.onResultCopy = [&] { ++copies; };
  click(*footer.button(Button::copyResult));
  EXPECT_EQ(copies, 0) << "a greyed-out button does not react";
  footer.button(Button::closeResult)->click();
  EXPECT_EQ(closed, 1);
  test::saveBlockScreenshot(footer, "agent_card_footer_working");

  // The same footer moves from working to done. settle() runs before the checks, and the copy
  // button is looked up afresh rather than through a pointer kept from before.
  f.model.setPhase(Phase::done("送信しました"));
  f.settle();
  EXPECT_TRUE(footer.button(Button::copyResult)->isEnabled());
  EXPECT_EQ(footer.progressLine(), nullptr);
}

}  // namespace agent_card_footer_test
}  // namespace koravo
