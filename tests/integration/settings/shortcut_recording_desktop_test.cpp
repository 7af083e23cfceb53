// The shortcut recorder of the composed application's settings window on the headless desktop: real
// XTest key strokes reach the recording sheet's window and become shortcuts, while the same strokes
// reach the dictation controller's global hotkeys through the desktop-wide monitor, which must stay
// quiet while the sheet records and for half a second (virtual time) after it closes. Each test runs
// itself again on xcb.
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "app/dictation/dictation_controller.h"
#include "koravo-voice/application.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/forwarding_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "platform/linux/x11/x11_key_monitor.h"
#include "platform/linux/x11/x11_native_key_codes.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"
#include "ui/settings/general_tab.h"
#include "ui/settings/hotkey_settings.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/shortcut_recording_sheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "tests/support/xtest_keys.h"  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using State = DictationController::State;

// The desktop's key monitor, counting what it hands on, so a test knows its strokes have arrived.
class CountingKeyMonitor final : public KeyMonitor {
 public:
  explicit CountingKeyMonitor(KeyMonitor& inner) : inner_(inner) {}
  Availability availability() const override { return inner_.availability(); }
  bool canObserve(KeyCode code) const override { return inner_.canObserve(code); }
  bool install(Sink sink) override {
    return inner_.install([this, sink = std::move(sink)](const KeyEvent& event) {
      ++delivered;
      sink(event);
    });
  }
  void remove() override { inner_.remove(); }
  std::optional<bool> modifierIsPressed(KeyCode code) override { return inner_.modifierIsPressed(code); }
  std::optional<bool> keyIsPressed(KeyCode code) override { return inner_.keyIsPressed(code); }
  bool hasUndeliveredEvents() override { return inner_.hasUndeliveredEvents(); }
  std::atomic<int> delivered{0};

 private:
  KeyMonitor& inner_;
};

// The fake desktop in virtual time, except that the global hotkeys hear the real X server.
class DesktopKeysPlatform final : public fake::ForwardingPlatform {
 public:
  explicit DesktopKeysPlatform(test::ManualScheduler& scheduler) : fake(scheduler), x11(scheduler), keys(x11) {}
  KeyMonitor& keyMonitor() override { return keys; }

  fake::FakePlatform fake;
  X11KeyMonitor x11;
  CountingKeyMonitor keys;

 protected:
  Platform& inner() override { return fake; }
};

class ShortcutRecordingDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    if (test::ranInXcbChild()) {
      reportedChild = true;
      return;
    }
    requireService(xkeys.available(), "X display with XKB names (run under scripts/test-env)");
    requireService(desktop.hasWindowManager(), "window manager on the test display");
    requireService(nativeCodes.available(), "X keymap for the window's key events");
    services = std::make_unique<test::PrivateStores>(platform, dir.path(), "com.brenwick.koravovoice.recorder");
    services->settings.setLocaleIdentifier("en-US");
    platform.fake.front.setFront(FrontApp{4242, std::string("org.example.Editor"), "Editor", 7});
    platform.fake.front.setRunning(4242, true);
    platform.fake.fields.addField(4242);
    ApplicationOverrides overrides;
    overrides.avalonEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    application = std::make_unique<Application>(platform, updater, reports, services->stores(), overrides);
    controller = &application->controller();
    QObject::connect(controller, &DictationController::stateChanged, [this](State state) { states.push_back(state); });
    application->permissions().refresh(services->settings.localeIdentifier());
    ASSERT_TRUE(
        test::pumpUntil([&] { return application->permissions().snapshot().speechModel.has_value(); }, 5s));
    controller->start();
    ASSERT_TRUE(controller->isReady());
    // Starting ignores the hotkeys for a moment, as closing the sheet does.
    scheduler.advance(1s);
    ASSERT_TRUE(controller->hotkeys().isMonitoring());

    // The hotkey editor of the settings window's general tab.
    SettingsWindow& window = application->openSettings(SettingsTab::general);
    section = &window.generalTab().hotkeys();
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return section->isActiveWindow(); }, 10s));
  }

  void TearDown() override {
    if (application) {
      controller->stop();
      application.reset();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      scheduler.advance(10s);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
  }

  ShortcutRecordingSheet* open(ShortcutAction action, std::optional<KeyShortcut::Kind> kind = std::nullopt) {
    section->edit(action);
    auto* sheet = section->sheet();
    EXPECT_NE(sheet, nullptr);
    if (sheet == nullptr) return nullptr;
    EXPECT_TRUE(test::pumpUntil([&] { return sheet->isActiveWindow(); }, 20s)) << "the sheet never got the focus";
    if (kind) sheet->chooseGesture(*kind);
    return sheet;
  }
  // Posts the strokes and waits until the desktop monitor has seen them all (X keeps their order, so
  // the sheet's window has had them too once its events are processed).
  void strokes(const std::vector<std::pair<KeyCode, bool>>& keys) {
    const int before = platform.keys.delivered;
    for (const auto& [code, press] : keys) ASSERT_TRUE(xkeys.post(code, press)) << code;
    ASSERT_TRUE(xkeys.sync());
    ASSERT_TRUE(test::pumpUntil([&] { return platform.keys.delivered >= before + static_cast<int>(keys.size()); }, 10s));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void tap(KeyCode code) { strokes({{code, true}, {code, false}}); }
  std::string sheetError(ShortcutRecordingSheet* sheet) {
    return sheet->findChild<QLabel*>(QStringLiteral("sheet.error"))->text().toStdString();
  }

  bool reportedChild = false;
  test::TempDir dir;
  test::HeadlessDesktop desktop;
  test::XTestKeys xkeys;
  X11NativeKeyCodes nativeCodes;
  test::ManualScheduler scheduler;
  DesktopKeysPlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  std::unique_ptr<test::PrivateStores> services;
  std::unique_ptr<Application> application;
  DictationController* controller = nullptr;
  std::vector<State> states;
  HotkeySettings* section = nullptr;
};

TEST_F(ShortcutRecordingDesktopTest, eachGestureKindIsRecordedFromRealKeys) {
  if (reportedChild) return;
  struct Case {
    ShortcutAction action;
    std::optional<KeyShortcut::Kind> kind;
    std::vector<std::pair<KeyCode, bool>> keys;
    KeyShortcut expected;
  };
  const KeyCode rShift = keycode::rightShift, lCtl = keycode::leftControl,
                rCtl = keycode::rightControl, k = 40;
  const Case cases[] = {
      {ShortcutAction::pushToTalk, std::nullopt, {{keycode::leftOption, true}, {keycode::leftOption, false}},
       KeyShortcut::hold(keycode::leftOption)},
      {ShortcutAction::appLaunch, KeyShortcut::Kind::doubleTap, {{lCtl, true}, {lCtl, false}, {lCtl, true}, {lCtl, false}},
       KeyShortcut::doubleTapOf(lCtl)},
      {ShortcutAction::linkLaunch, KeyShortcut::Kind::keyCombo, {{rCtl, true}, {k, true}, {k, false}, {rCtl, false}},
       KeyShortcut::combo(rCtl, k)},
      // The dictation key is left Option now; the chord adds right Shift to it.
      {ShortcutAction::webSearch, std::nullopt, {{keycode::leftOption, true}, {rShift, true}, {rShift, false}, {keycode::leftOption, false}},
       KeyShortcut::chord(keycode::leftOption, rShift)},
  };
  for (const auto& c : cases) {
    auto* sheet = open(c.action, c.kind);
    ASSERT_NE(sheet, nullptr);
    strokes(c.keys);
    EXPECT_EQ(services->preferences.assignments().shortcut(c.action), c.expected) << shortcutActionRawValue(c.action);
    EXPECT_TRUE(test::pumpUntil([&] { return section->sheet() == nullptr; }, 15s));
    EXPECT_TRUE(test::pumpUntil([&] { return section->isActiveWindow(); }, 10s));
  }
  EXPECT_EQ(services->preferences.assignments().shortcut(ShortcutAction::webSearch)->label, "⌥L + ⇧");
  // Nothing of this started a dictation.
  EXPECT_TRUE(states.empty());
}

TEST_F(ShortcutRecordingDesktopTest, invalidGesturesAreExplainedAndEscapeCancels) {
  if (reportedChild) return;
  auto* sheet = open(ShortcutAction::pushToTalk);
  ASSERT_NE(sheet, nullptr);
  strokes({{keycode::rightOption, true}, {keycode::rightShift, true}});
  EXPECT_EQ(sheetError(sheet), "修飾キーは1つだけ使ってください");
  strokes({{keycode::rightShift, false}, {keycode::rightOption, false}});
  strokes({{keycode::leftOption, true}, {keycode::a, true}, {keycode::a, false}, {keycode::leftOption, false}});
  EXPECT_EQ(sheetError(sheet), "選択した操作に合わせて修飾キーを押してください");

  sheet->chooseGesture(KeyShortcut::Kind::doubleTap);
  strokes({{keycode::leftControl, true}});
  // The user holds the key; the recorder reads the hold from the events' own times.
  QElapsedTimer held;
  held.start();
  test::pumpUntil([&] { return held.elapsed() > 400; }, 1s);
  strokes({{keycode::leftControl, false}});
  EXPECT_EQ(sheetError(sheet), "長押しせず、同じ修飾キーをすばやく2回押してください");

  tap(keycode::escape);
  EXPECT_TRUE(test::pumpUntil([&] { return section->sheet() == nullptr; }, 15s)) << "Esc did not reach the sheet";
  EXPECT_EQ(services->preferences.assignments(), ShortcutAssignments{});
  EXPECT_FALSE(services->preferences.isRecordingShortcut());
  EXPECT_TRUE(states.empty());
}

TEST_F(ShortcutRecordingDesktopTest, hotkeysAreOffWhileRecordingAndIgnoredHalfASecondAfter) {
  if (reportedChild) return;
  // Before any recording the push-to-talk key arms a dictation.
  strokes({{keycode::rightOption, true}});
  EXPECT_TRUE(test::pumpUntil([&] { return controller->state() == State::arming; }, 10s));
  strokes({{keycode::rightOption, false}});
  ASSERT_TRUE(test::pumpUntil([&] { return controller->state() == State::idle; }, 5s));
  states.clear();

  auto* sheet = open(ShortcutAction::pushToTalk);
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(controller->hotkeys().isEnabled);
  // The old push-to-talk key, pressed while the sheet records, starts nothing: it becomes the new one.
  strokes({{keycode::rightOption, true}});
  EXPECT_TRUE(states.empty());
  strokes({{keycode::rightOption, false}});
  ASSERT_TRUE(test::pumpUntil([&] { return section->sheet() == nullptr; }, 15s));
  EXPECT_TRUE(controller->hotkeys().isEnabled);

  // Within half a second of the sheet closing the hotkey is ignored.
  scheduler.advance(400ms);
  tap(keycode::rightOption);
  EXPECT_TRUE(states.empty());

  scheduler.advance(100ms);
  strokes({{keycode::rightOption, true}});
  EXPECT_TRUE(test::pumpUntil([&] { return controller->state() == State::arming; }, 10s));
  strokes({{keycode::rightOption, false}});
}

}  // namespace
}  // namespace koravo
