// Paste delivery end to end on a headless X11 desktop: a window manager, the AT-SPI bus and a Qt
// window in another process receive the text by each road, and a window in front of the target makes
// the delivery refuse. The service's own timers run on a manual scheduler.
#include "tests/integration/paste/paste_desktop.h"
#include "tests/support/main_thread_heartbeat.h"
#include "tests/support/require_service.h"
#include "tests/support/xtest_keys.h"

#include <QClipboard>
#include <QElapsedTimer>

#include <csignal>

#include <X11/XKBlib.h>

namespace koravo {
namespace {

using std::chrono::milliseconds;
using test::pumpUntil;
using test::ranInXcbChild;
using test::RefusedActivation;

class PasteDeliveryIntegration : public test::PasteDesktop {
 protected:
  PasteResult await(const std::function<void(PasteService::Delivered)>& start) {
    std::optional<PasteResult> result;
    start([&](PasteResult r) { result = r; });
    scheduler.advance(milliseconds(30));  // the accessibility check's settling time
    pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(20));
    return result.value_or(PasteResult::unconfirmed);
  }
};

TEST_F(PasteDeliveryIntegration, JapaneseAndEnglishArriveByEveryRoad) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(window.start(QStringLiteral("paste target")));
  ASSERT_TRUE(ready(window)) << "the test window never came to the front with a focused field";
  const auto target = service.frontmostTarget();
  ASSERT_TRUE(target);

  enum class Road { Accessibility, Keys, Clipboard };
  const std::pair<Road, const char*> roads[] = {
      {Road::Accessibility, "accessibility"}, {Road::Keys, "keys"}, {Road::Clipboard, "clipboard"}};
  const std::string texts[] = {"音声入力のテスト、漢字とかなカナ。", "Hello, world! It's 9:41.", "👍🏽 了解"};
  for (const auto& [road, name] : roads) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(name) + ": " + text);
      ASSERT_TRUE(window.clear());
      QGuiApplication::clipboard()->setText(QStringLiteral("the user's own clipboard"));
      PasteResult result = PasteResult::unconfirmed;
      switch (road) {
        case Road::Accessibility:
          result = await([&](auto done) {
            service.insertViaAccessibility(text, target->pid, [done](bool ok) {
              done(ok ? PasteResult::ok : PasteResult::unconfirmed);
            });
          });
          break;
        case Road::Keys:
          result = await([&](auto done) { service.typeText(text, target->pid, done); });
          break;
        case Road::Clipboard:
          result = await([&](auto done) { service.pasteViaClipboard(text, *target, done); });
          break;
      }
      EXPECT_EQ(result, PasteResult::ok);
      EXPECT_TRUE(window.waitForText(text)) << "the window shows \"" << window.text() << "\"";
      if (road == Road::Clipboard) {
        scheduler.advance(PasteService::kClipboardRestoreDelay);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "the user's own clipboard");
      }
    }
  }
}

// A frozen application never answers the accessibility bus: the insertion fails within its time-out
// while the main thread keeps answering, and once the application thaws the bus serves it again.
TEST_F(PasteDeliveryIntegration, APeerThatNeverAnswersIsAFailureWithinTheTimeOutNotAFreeze) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(window.start(QStringLiteral("frozen target"), test::Toolkit::gtk));
  ASSERT_TRUE(ready(window)) << "the test window never came to the front with a focused field";
  const pid_t pid = window.pid();
  ASSERT_TRUE(ax.focusedElement(pid));

  ::kill(pid, SIGSTOP);
  std::optional<bool> inserted;
  QElapsedTimer elapsed;
  {
    test::MainThreadHeartbeat heartbeat;
    elapsed.start();
    service.insertViaAccessibility("凍結", pid, [&](bool ok) { inserted = ok; });
    scheduler.advance(milliseconds(30));
    ASSERT_TRUE(pumpUntil([&] { return inserted.has_value(); }, std::chrono::seconds(10)));
    EXPECT_LT(elapsed.elapsed(), 1500) << "longer than one request's time-out and its settling";
    // A later request while the first is still stuck does not wait again.
    QElapsedTimer again;
    again.start();
    EXPECT_EQ(ax.focusedElement(pid), nullptr);
    EXPECT_LT(again.elapsed(), 600);
    pumpUntil([&] { return heartbeat.answered() >= 5; }, std::chrono::seconds(5));
    EXPECT_LT(heartbeat.longest(), milliseconds(1000)) << "the main thread waited longer than one time-out";
  }
  EXPECT_EQ(inserted, false);

  ::kill(pid, SIGCONT);
  ASSERT_TRUE(pumpUntil([&] { return ax.focusedElement(pid) != nullptr; }, std::chrono::seconds(15)))
      << "the bus never served the thawed application again";
  EXPECT_EQ(await([&](auto done) {
              service.insertViaAccessibility("解凍", pid, [done](bool ok) {
                done(ok ? PasteResult::ok : PasteResult::unconfirmed);
              });
            }),
            PasteResult::ok);
  EXPECT_TRUE(window.waitForText("解凍")) << "the window shows \"" << window.text() << "\"";
}

// The field found for one insertion is remembered; once the focus moves to an element without text,
// an insertion must not write into the field it left, and coming back finds the field again.
TEST_F(PasteDeliveryIntegration, AccessibilityFollowsTheFocusAwayFromARememberedField) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(window.start(QStringLiteral("focus target")));
  ASSERT_TRUE(ready(window)) << "the test window never came to the front with a focused field";
  const pid_t pid = window.pid();
  const auto field = ax.focusedElement(pid);
  ASSERT_TRUE(field);
  ASSERT_TRUE(window.set("今日は", 3));

  window.command("BUTTON");
  ASSERT_TRUE(pumpUntil([&] {
    const auto now = ax.focusedElement(pid);
    return now && !ax.isSameElement(now, field);
  }, std::chrono::seconds(10))) << "the field that lost the focus was still handed out";
  std::optional<bool> inserted;
  service.insertViaAccessibility("晴れ", pid, [&](bool ok) { inserted = ok; });
  scheduler.advance(milliseconds(30));
  ASSERT_TRUE(pumpUntil([&] { return inserted.has_value(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(*inserted);
  pumpUntil([] { return false; }, milliseconds(200));
  EXPECT_EQ(window.text(), "今日は");

  window.command("FIELD");
  ASSERT_TRUE(pumpUntil([&] {
    const auto now = ax.focusedElement(pid);
    return now && ax.isSameElement(now, field);
  }, std::chrono::seconds(10))) << "the field never came back";
  EXPECT_EQ(await([&](auto done) {
              service.insertViaAccessibility("晴れ", pid, [done](bool ok) {
                done(ok ? PasteResult::ok : PasteResult::unconfirmed);
              });
            }),
            PasteResult::ok);
  EXPECT_TRUE(window.waitForText("今日は晴れ")) << "the window shows \"" << window.text() << "\"";
}

// Typed keys come from the keymap's own keys where it has them (with Shift for the second level) and
// from spare keycodes bound on the fly for the rest; what arrives must not depend on Caps Lock or a
// Shift the user holds, nor on there being more distinct characters than spare keycodes.
TEST_F(PasteDeliveryIntegration, TypedTextArrivesWhateverTheKeyboardState) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::XTestKeys keys;
  requireService(keys.available(), "XTest with an XKB keymap");
  test::PasteWindow window;
  ASSERT_TRUE(window.start(QStringLiteral("paste target")));
  ASSERT_TRUE(ready(window));
  const auto target = service.frontmostTarget();
  ASSERT_TRUE(target);

  enum class State { plain, capsLock, shiftHeld };
  const std::pair<State, const char*> states[] = {
      {State::plain, "plain"}, {State::capsLock, "Caps Lock"}, {State::shiftHeld, "Shift held"}};
  std::string ascii;
  for (char c = ' '; c <= '~'; ++c) ascii += c;
  const std::string texts[] = {
      ascii,
      // Far more distinct characters than the server has spare keycodes.
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
      "Tokyo 東京 👍🏽 OK!"};
  for (const auto& [state, name] : states) {
    switch (state) {
      case State::plain: break;
      case State::capsLock: XkbLockModifiers(keys.display(), XkbUseCoreKbd, LockMask, LockMask); break;
      case State::shiftHeld: ASSERT_TRUE(keys.press(keycode::leftShift)); break;
    }
    keys.sync();
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(name) + ": " + text);
      ASSERT_TRUE(window.clear());
      EXPECT_EQ(await([&](auto done) { service.typeText(text, target->pid, done); }), PasteResult::ok);
      EXPECT_TRUE(window.waitForText(text)) << "the window shows \"" << window.text() << "\"";
    }
    switch (state) {
      case State::plain: break;
      case State::capsLock: XkbLockModifiers(keys.display(), XkbUseCoreKbd, LockMask, 0); break;
      case State::shiftHeld: keys.release(keycode::leftShift); break;
    }
    keys.sync();
  }
}

TEST_F(PasteDeliveryIntegration, PasteGoesToTheSavedTargetInFront) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow window;
  ASSERT_TRUE(window.start(QStringLiteral("paste target")));
  ASSERT_TRUE(ready(window));
  service.saveTarget();
  ASSERT_TRUE(service.target());
  EXPECT_EQ(service.target()->pid, window.pid());
  // Qt publishes no desktop-entry id on X11: the WM_CLASS instance stands in.
  EXPECT_EQ(service.target()->bundleIdentifier, "koravo_paste_target_window");
  std::optional<PasteResult> delivered;
  ASSERT_EQ(service.paste("届いた text", [&](PasteResult r) { delivered = r; }), PasteResult::ok);
  scheduler.advance(milliseconds(50));
  scheduler.advance(PasteService::kAccessibilitySettleDelay);
  ASSERT_TRUE(pumpUntil([&] { return delivered.has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(*delivered, PasteResult::ok);
  EXPECT_TRUE(window.waitForText("届いた text")) << window.text();
}

TEST_F(PasteDeliveryIntegration, WindowInFrontOfTheTargetMakesThePasteRefuse) {
  if (ranInXcbChild()) return;
  requireService(front.available(), "X11 display with a window manager (openbox)");
  requireService(ax.isTrusted(), "AT-SPI accessibility bus");
  test::PasteWindow target;
  ASSERT_TRUE(target.start(QStringLiteral("paste target")));
  ASSERT_TRUE(ready(target));
  RefusedActivation stubborn(front);
  PasteService refusing(stubborn, ax, keyboard, clipboard, scheduler);
  refusing.saveTarget();
  const auto saved = refusing.target();
  ASSERT_TRUE(saved);

  test::PasteWindow cover;
  ASSERT_TRUE(cover.start(QStringLiteral("in front")));
  ASSERT_TRUE(covered(target, cover)) << "the target kept its focused field behind the other window";
  QGuiApplication::clipboard()->setText(QStringLiteral("the user's own clipboard"));

  std::optional<PasteResult> delivered;
  ASSERT_EQ(refusing.paste("届いてはいけない", [&](PasteResult r) { delivered = r; }), PasteResult::ok);
  scheduler.advance(milliseconds(650));
  ASSERT_TRUE(pumpUntil([&] { return delivered.has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(*delivered, PasteResult::notFrontmost);

  // Each key road on its own also refuses while the other window is in front.
  EXPECT_EQ(await([&](auto done) { refusing.typeText("届いてはいけない", saved->pid, done); }),
            PasteResult::notFrontmost);
  EXPECT_EQ(await([&](auto done) { refusing.pasteViaClipboard("届いてはいけない", *saved, done); }),
            PasteResult::notFrontmost);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "the user's own clipboard");

  // Nothing arrives anywhere, however long one waits for stray keys.
  pumpUntil([] { return false; }, milliseconds(500));
  EXPECT_EQ(cover.text(), "");
  EXPECT_EQ(target.text(), "");
}

}  // namespace
}  // namespace koravo
