// The HUD window on a desktop without a compositing manager, where its see-through pixels would show as a black block:
// it shows only the capsule's rounded shape, which it follows as the capsule grows with the agent's card and shrinks
// back. With a compositor the window stays uncut.
#include "KoravoCore/i18n/strings.h"
#include "app/agent/agent_card_model.h"
#include "platform/fake/fake_desktop_compositing.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/hud_view.h"

#include <QApplication>
#include <QImage>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace koravo::test {
// Named apart from the other HUD tests, which may share one unity batch with this file.
namespace hud_shape_test {

using Trailing = HUDPresentation::Trailing;

void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

struct ShapeFixture {
  explicit ShapeFixture(bool compositing) { desktop.compositing = compositing; }

  // A listening capsule in the panel's window.
  HUDView* showCapsule() {
    auto* view = new HUDView(scheduler);
    HUDPresentation listening;
    listening.icon = Icon::mic;
    listening.trailing = Trailing::bars;
    view->setPresentation(listening);
    panel.show(view);
    settle();
    return view;
  }

  HUDWindow& window() const { return *panel.window(); }

  ManualScheduler scheduler;
  fake::FakeDesktopCompositing desktop;
  HUDPanel panel{scheduler, desktop,
                 HUDPanel::Desktop{[] { return QPoint(10, 10); },
                                   [] {
                                     return std::vector<HUDPanel::Screen>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
                                   }}};
};

std::shared_ptr<AgentCardModel> mailCard() {
  auto card = std::make_shared<AgentCardModel>();
  card->setIcon(Icon::mail);
  card->setSaid(std::string("田中さんに明日の資料を送って"));
  card->setHeading("メールを送る");
  card->setBlock(AgentBlock::mailDraft("tanaka@example.com", "明日の資料", "田中さん\n明日の資料をお送りします。"));
  card->setConfirmLabel(std::string("送信"));
  card->setCancelLabel("キャンセル");
  return card;
}

// The cut is the capsule's rounded rectangle, in window coordinates: its middle and the points just inside its edges
// show, its rounded corners, the pixels just outside it and the rest of the window do not.
void expectCutToCapsule(const HUDWindow& window, const QWidget& capsule) {
  const QRegion mask = window.mask();
  ASSERT_FALSE(mask.isEmpty());
  const QRect c = capsule.geometry();
  ASSERT_FALSE(c.isEmpty());
  EXPECT_EQ(mask.boundingRect(), c.adjusted(2, 2, -2, -2)) << "the capsule's rectangle less its antialiased edge";
  const struct {
    const char* name;
    QPoint point;
    bool shown;
  } cases[] = {
      {"middle", c.center(), true},
      {"inside the left edge", QPoint(c.left() + 3, c.center().y()), true},
      {"inside the right edge", QPoint(c.right() - 3, c.center().y()), true},
      {"inside the top edge", QPoint(c.center().x(), c.top() + 3), true},
      {"inside the bottom edge", QPoint(c.center().x(), c.bottom() - 3), true},
      {"the rounded top-left corner", c.topLeft() + QPoint(3, 3), false},
      {"the rounded bottom-right corner", c.bottomRight() - QPoint(3, 3), false},
      {"left of the capsule", QPoint(c.left() - 1, c.center().y()), false},
      {"above the capsule", QPoint(c.center().x(), c.top() - 1), false},
      {"below the capsule", QPoint(c.center().x(), c.bottom() + 1), false},
      {"the window's top-left", QPoint(0, 0), false},
      {"the window's middle", QPoint(HUDWindow::kWidth / 2, HUDWindow::kHeight / 3), false},
  };
  for (const auto& k : cases) EXPECT_EQ(mask.contains(k.point), k.shown) << k.name;
}

TEST(HUDWindowShape, withoutACompositorOnlyTheCapsuleShowsAndItsCutFollowsTheCard) {
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  ShapeFixture f(false);
  HUDView* capsule = f.showCapsule();
  HUDWindow& window = f.window();
  EXPECT_EQ(f.desktop.queries, 1) << "asked when shown";
  expectCutToCapsule(window, *capsule);
  EXPECT_EQ(window.mask(), window.contentShape());
  const QRect small = capsule->geometry();
  // Inside the cut the capsule is solid, not the black of a see-through pixel; the desktop shows around it.
  const QImage shown = shownWithoutCompositor(window);
  EXPECT_NE(shown.pixelColor(small.left() + 4, small.center().y()), QColor(Qt::black));
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(90, 110, 130));
  EXPECT_FALSE(saveScreenshotWithoutCompositor(window, "hud", "no-compositor-listening").empty());

  // The agent's card makes the capsule wider and taller; the cut grows with it.
  auto card = mailCard();
  capsule->setCard(
      card, [] {}, [] {});
  settle();
  f.scheduler.advance(std::chrono::seconds(1));
  settle();
  ASSERT_NE(capsule->cardView(), nullptr);
  ASSERT_GT(capsule->height(), small.height());
  ASSERT_GT(capsule->width(), small.width());
  expectCutToCapsule(window, *capsule);
  EXPECT_FALSE(saveScreenshotWithoutCompositor(window, "hud", "no-compositor-agent-card").empty());
  // The card's buttons take clicks: the window is made again with other input flags and keeps its cut.
  window.setAcceptsClicks(true);
  settle();
  ASSERT_TRUE(window.isVisible());
  expectCutToCapsule(window, *capsule);

  // Without the card it springs back to its small size, and the cut follows it on the way.
  const QRect large = capsule->geometry();
  capsule->setCard(nullptr, {}, {});
  settle();
  f.scheduler.advance(HUDView::kSlowSpringResponse / 4);
  settle();
  ASSERT_LT(capsule->height(), large.height());
  ASSERT_GT(capsule->height(), small.height());
  expectCutToCapsule(window, *capsule);
  f.scheduler.advance(std::chrono::seconds(1));
  settle();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  EXPECT_EQ(capsule->geometry(), small);
  expectCutToCapsule(window, *capsule);
  EXPECT_FALSE(window.mask().contains(QPoint(small.center().x(), small.top() - 20)));
}

TEST(HUDWindowShape, theCutSwingsWithAShakingCapsule) {
  ShapeFixture f(false);
  HUDView* capsule = f.showCapsule();
  HUDWindow& window = f.window();
  HUDPresentation failure;
  failure.icon = Icon::circleAlert;
  failure.trailing = Trailing::failure;
  failure.text = "マイクを使えませんでした";
  capsule->setPresentation(failure);
  settle();
  ASSERT_EQ(capsule->shakeCount(), 1);
  auto* shake = capsule->findChild<QVariantAnimation*>();
  ASSERT_NE(shake, nullptr);
  shake->pause();
  const QRect c = capsule->geometry();
  const int middle = c.center().y();

  // An eighth of the way the capsule's shape is 5 points to the right: its left side is bare, its right edge cut.
  shake->setCurrentTime(shake->duration() / 8);
  ASSERT_NEAR(capsule->shapeRect().left(), 1.5 + 5, 1e-6);
  EXPECT_EQ(window.mask(), window.contentShape());
  EXPECT_FALSE(window.mask().contains(QPoint(c.left() + 4, middle)));
  EXPECT_TRUE(window.mask().contains(QPoint(c.left() + 8, middle)));
  EXPECT_TRUE(window.mask().contains(QPoint(c.right(), middle)));
  EXPECT_FALSE(window.mask().contains(QPoint(c.right() + 1, middle)));
  EXPECT_FALSE(saveScreenshotWithoutCompositor(window, "hud", "no-compositor-shaking").empty());

  // At rest again, so is the cut.
  shake->setCurrentTime(shake->duration());
  expectCutToCapsule(window, *capsule);
}

TEST(HUDWindowShape, aCompositorLeavesTheWindowUncutAndEachShowAsksAgain) {
  ShapeFixture f(true);
  HUDView* capsule = f.showCapsule();
  HUDWindow& window = f.window();
  EXPECT_TRUE(window.mask().isEmpty());
  EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(saveScreenshot(window, "hud", "compositor-listening").empty());
  // The same window on a desktop without a compositor: the black block the cut is there to avoid.
  EXPECT_EQ(shownWithoutCompositor(window).pixelColor(5, 5), QColor(Qt::black));
  EXPECT_FALSE(saveScreenshotWithoutCompositor(window, "hud", "uncut-window-without-compositor").empty());
  HUDPresentation failure;
  failure.icon = Icon::circleAlert;
  failure.trailing = Trailing::failure;
  failure.text = "マイクを使えませんでした";
  capsule->setPresentation(failure);
  settle();
  EXPECT_TRUE(window.mask().isEmpty()) << "a grown capsule leaves it uncut";

  // The compositor stops between two sessions: the next show is a window without an alpha channel, cut.
  f.panel.hide();
  f.scheduler.advance(HUDPanel::kFadeOut);
  f.desktop.compositing = false;
  capsule = f.showCapsule();
  HUDWindow& opaque = f.window();
  EXPECT_FALSE(opaque.testAttribute(Qt::WA_TranslucentBackground));
  expectCutToCapsule(opaque, *capsule);
  // And it starts again: a show while that window is still up keeps it cut, as it cannot blend; the next
  // show after it has gone is translucent and uncut again.
  f.desktop.compositing = true;
  capsule = f.showCapsule();
  EXPECT_TRUE(opaque.isVisible());
  expectCutToCapsule(opaque, *capsule);
  f.panel.hide();
  f.scheduler.advance(HUDPanel::kFadeOut);
  f.showCapsule();
  EXPECT_TRUE(f.window().testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(f.window().mask().isEmpty());
}

}  // namespace hud_shape_test
}  // namespace koravo::test
