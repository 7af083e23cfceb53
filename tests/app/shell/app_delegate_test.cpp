#include "app/shell/app_delegate.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/build_variant.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;

class AppDelegateTest : public testing::Test {
 protected:
  void SetUp() override {
    previousLogFolder_ = DebugLog::shared().folder();
    DebugLog::shared().setFolder(dir.path() / "logs");
  }
  void TearDown() override { DebugLog::shared().setFolder(previousLogFolder_); }

  // Every service call in order, with its argument where it has one.
  AppDelegate::Services recordingServices() {
    auto note = [this](std::string what) { return [this, what] { calls.push_back(what); }; };
    return AppDelegate::Services{
        .startDictation = note("start"),
        .stopDictation = note("stop"),
        .dictationIsIdle = [this] { return idle; },
        .setInputMonitoringActive = [this](bool on) { calls.push_back(on ? "monitor:on" : "monitor:off"); },
        .registerDiagnosticReports = note("diagnostics"),
        .refreshPermissions = note("refresh"),
        .accessibilityTrusted = [this] { return trusted; },
        .microphoneGranted = [] { return true; },
        .promptForAccessibility = note("prompt"),
        .onboardingCompleted = [this] { return onboarded; },
        .showOnboarding = note("onboarding"),
        .applyLoginItem = [this](bool on) { calls.push_back(on ? "login:on" : "login:off"); },
        .launchAtLogin = [] { return true; },
        .startMCPBridge = note("mcp:start"),
        .stopMCPBridge = note("mcp:stop"),
        .terminate = note("terminate"),
        .bringToFront = note("front"),
        .readLastQuitMark = note("last-quit"),
    };
  }

  std::unique_ptr<AppDelegate> makeDelegate(std::filesystem::path support = {}) {
    return std::make_unique<AppDelegate>(platform, recordingServices(),
                                         support.empty() ? dir.path() / "support" : support);
  }

  std::string log() const {
    std::ifstream in(dir.path() / "logs" / "debug.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

  test::TempDir dir;
  test::ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  std::vector<std::string> calls;
  bool idle = true;
  bool trusted = false;
  bool onboarded = false;
  BundleIdentifierOverride identifier{std::string("com.brenwick.koravovoice.dev")};

 private:
  std::filesystem::path previousLogFolder_;
};

TEST_F(AppDelegateTest, startsUpInOrderAndKeepsDictationStartedEveryTwoSeconds) {
  auto delegate = makeDelegate();
  EXPECT_EQ(delegate->applicationDidFinishLaunching(), AppDelegate::Launch::running);
  // A fresh user sees onboarding, a development build drops the login item, then the bridge and the
  // first pass of the readiness loop.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"diagnostics", "last-quit", "onboarding", "login:off", "mcp:start", "refresh", "start"}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "support" / "dictation.lock"));
  EXPECT_EQ(platform.instances.published, "com.brenwick.koravovoice.dev");
  EXPECT_NE(log().find("[App] 起動 com.brenwick.koravovoice.dev アクセシビリティ: 許可なし マイク: 許可あり"),
            std::string::npos)
      << log();

  scheduler.advance(1999ms);
  EXPECT_TRUE(takeCalls().empty());
  scheduler.advance(1ms);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"refresh", "start"}));
  scheduler.advance(4s);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"refresh", "start", "refresh", "start"}));

  // Quitting: the bridge, then the loop, then the controller; no pass after that.
  delegate->applicationWillTerminate();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"mcp:stop", "stop"}));
  EXPECT_FALSE(delegate->readinessLoopRunning());
  scheduler.advance(10s);
  EXPECT_TRUE(takeCalls().empty());
}

TEST_F(AppDelegateTest, aCompletedOnboardingAsksForAccessibilityAndTheReleaseBuildKeepsItsLoginItem) {
  onboarded = true;
  trusted = true;
  BundleIdentifierOverride release{std::string("com.brenwick.koravovoice")};
  auto delegate = makeDelegate();
  ASSERT_EQ(delegate->applicationDidFinishLaunching(), AppDelegate::Launch::running);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"diagnostics", "last-quit", "prompt", "login:on", "mcp:start", "refresh", "start"}));
  EXPECT_NE(log().find("[App] 起動 com.brenwick.koravovoice アクセシビリティ: 許可あり マイク: 許可あり"), std::string::npos);
  delegate->applicationWillTerminate();
  scheduler.advance(3s);
}

TEST_F(AppDelegateTest, anOlderRunningCopyIsBroughtToTheFrontAndThisOneQuits) {
  platform.instances.self.launchDate = WallTime(std::chrono::seconds(2000));
  platform.instances.running = {
      {.pid = 400, .bundleIdentifier = "com.brenwick.tandel", .launchDate = WallTime(std::chrono::seconds(1000)),
       .terminated = false, .address = "com.brenwick.tandel"}};
  auto delegate = makeDelegate();
  EXPECT_EQ(delegate->applicationDidFinishLaunching(), AppDelegate::Launch::handedOver);
  EXPECT_EQ(platform.instances.activated, std::vector<pid_t>{400});
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"terminate"});
  EXPECT_NE(log().find("[App] 二重起動を中止: 既存 pid=400\n"), std::string::npos) << log();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "support" / "dictation.lock"));
  EXPECT_FALSE(platform.instances.published.has_value());
  // Its shut-down still runs and is harmless.
  delegate->applicationWillTerminate();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"mcp:stop", "stop"}));
}

TEST_F(AppDelegateTest, aHeldOrUnusableLockEndsTheLaunch) {
  SingleInstanceGuard other;
  ASSERT_TRUE(other.acquire(dir.path() / "support"));
  auto held = makeDelegate();
  EXPECT_EQ(held->applicationDidFinishLaunching(), AppDelegate::Launch::lockHeld);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"terminate"});
  EXPECT_NE(log().find("[App] 二重起動を中止: 音声入力の実行権は取得済み"), std::string::npos);

  { std::ofstream(dir.path() / "plain-file") << "x"; }
  auto broken = makeDelegate(dir.path() / "plain-file" / "support");
  EXPECT_EQ(broken->applicationDidFinishLaunching(), AppDelegate::Launch::lockFailed);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"terminate"});
  EXPECT_NE(log().find("[App] 音声入力の実行権を取得できないため起動を中止: Not a directory"), std::string::npos)
      << log();
}

TEST_F(AppDelegateTest, sleepWakeSessionAndActivationReachTheController) {
  auto delegate = makeDelegate();
  ASSERT_EQ(delegate->applicationDidFinishLaunching(), AppDelegate::Launch::running);
  takeCalls();

  platform.session.sleep();
  EXPECT_TRUE(calls.empty()) << "runs as its own operation";
  QCoreApplication::processEvents();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"monitor:off"});

  trusted = true;
  platform.session.wake();
  // The wake line is written at once, with the states read at that moment.
  EXPECT_NE(log().find("[App] スリープから戻った アクセシビリティ: 許可あり マイク: 許可あり"), std::string::npos);
  platform.session.activateSession();
  QCoreApplication::processEvents();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"monitor:on", "monitor:on"}));

  // Activation starts dictation only from idle.
  delegate->applicationDidBecomeActive();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"refresh", "start"}));
  idle = false;
  delegate->applicationDidBecomeActive();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"refresh"});

  // A later launch handing over brings this one to the front.
  ASSERT_TRUE(platform.instances.onActivate);
  platform.instances.onActivate();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"front"});

  // Events after the delegate is gone do nothing.
  delegate.reset();
  platform.session.sleep();
  QCoreApplication::processEvents();
  EXPECT_TRUE(calls.empty());
  scheduler.advance(3s);
}

}  // namespace
}  // namespace koravo
