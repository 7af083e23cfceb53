#include "app/shell/app_delegate.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/build_variant.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/file.h>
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
        .holdsSingleInstance = [this](int lock, int bus) { held.emplace_back(lock, bus); },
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
  std::vector<std::pair<int, int>> held;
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
  EXPECT_TRUE(platform.notifier.shown().empty());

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

// What makes this copy the single instance is handed on for a forced end to let go of: the descriptor
// that holds the lock, and the socket that holds the bus name.
TEST_F(AppDelegateTest, aRunningCopyHandsOnItsLockAndItsBusSocket) {
  platform.instances.socket = 77;
  auto delegate = makeDelegate();
  ASSERT_EQ(delegate->applicationDidFinishLaunching(), AppDelegate::Launch::running);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held.front().second, 77);
  // Let go of through that descriptor, the next launch takes the lock.
  SingleInstanceGuard next;
  EXPECT_FALSE(next.acquire(dir.path() / "support"));
  ASSERT_EQ(::flock(held.front().first, LOCK_UN), 0);
  EXPECT_TRUE(next.acquire(dir.path() / "support"));
  delegate->applicationWillTerminate();
  scheduler.advance(3s);
  // Gone, its descriptor numbers are no longer its own.
  delegate.reset();
  EXPECT_EQ(held, (std::vector<std::pair<int, int>>{{held.front().first, 77}, {-1, -1}}));
}

// An older copy is brought to the front and this one quits; a copy that does not answer is told of in a
// notification, in the display language, since nothing else would show.
TEST_F(AppDelegateTest, anOlderRunningCopyIsBroughtToTheFrontAndThisOneQuits) {
  struct Case {
    const char* name;
    bool answers;
    DisplayLanguage language;
    std::vector<fake::FakeDesktopNotifier::Notification> told;
  };
  const Case cases[] = {
      {"it answers", true, DisplayLanguage::Japanese, {}},
      {"it does not answer", false, DisplayLanguage::Japanese,
       {{"Koravo Voice は起動しませんでした",
         "すでに起動している Koravo Voice（pid 400）が応答しません。終了させてから、もう一度起動してください。"}}},
      {"it does not answer, in English", false, DisplayLanguage::English,
       {{"Koravo Voice did not start",
         "The Koravo Voice that is already running (pid 400) does not respond. End it, then start again."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    fake::FakePlatform own{scheduler};
    own.instances.self.launchDate = WallTime(std::chrono::seconds(2000));
    own.instances.running = {
        {.pid = 400, .bundleIdentifier = "com.brenwick.tandel", .launchDate = WallTime(std::chrono::seconds(1000)),
         .terminated = false, .address = "com.brenwick.tandel"}};
    own.instances.answers = c.answers;
    const std::size_t linesBefore = log().size();
    AppDelegate delegate(own, recordingServices(), dir.path() / "support");
    EXPECT_EQ(delegate.applicationDidFinishLaunching(), AppDelegate::Launch::handedOver);
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
    EXPECT_EQ(own.instances.activated, std::vector<pid_t>{400});
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"terminate"});
    const std::string lines = log().substr(linesBefore);
    EXPECT_NE(lines.find("[App] 二重起動を中止: 既存 pid=400\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("[App] 既存 pid=400 が前面に出る求めに応答しない") != std::string::npos, !c.answers) << lines;
    EXPECT_EQ(own.notifier.shown(), c.told);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "support" / "dictation.lock"));
    EXPECT_FALSE(own.instances.published.has_value());
    EXPECT_TRUE(held.empty());
    // Its shut-down still runs and is harmless.
    delegate.applicationWillTerminate();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"mcp:stop", "stop"}));
  }
}

// A lock held by a copy this session's bus does not show (another session of the same user) ends the
// launch with a notification; so does a lock that cannot be taken at all, in the log.
TEST_F(AppDelegateTest, aHeldOrUnusableLockEndsTheLaunch) {
  SingleInstanceGuard other;
  ASSERT_TRUE(other.acquire(dir.path() / "support"));
  for (const DisplayLanguage language : {DisplayLanguage::Japanese, DisplayLanguage::English}) {
    setCurrentDisplayLanguage(language);
    fake::FakePlatform own{scheduler};
    AppDelegate second(own, recordingServices(), dir.path() / "support");
    EXPECT_EQ(second.applicationDidFinishLaunching(), AppDelegate::Launch::lockHeld);
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"terminate"});
    EXPECT_NE(log().find("[App] 二重起動を中止: 音声入力の実行権は取得済み"), std::string::npos);
    const fake::FakeDesktopNotifier::Notification told =
        language == DisplayLanguage::Japanese
            ? fake::FakeDesktopNotifier::Notification{"Koravo Voice は起動しませんでした",
                                                      "ほかのセッションで起動している Koravo Voice が音声入力を使っています。そちらを終了してから、もう一度起動してください。"}
            : fake::FakeDesktopNotifier::Notification{
                  "Koravo Voice did not start",
                  "A Koravo Voice running in another session is using voice input. Quit that one, then start again."};
    EXPECT_EQ(own.notifier.shown(), std::vector{told});
  }

  { std::ofstream(dir.path() / "plain-file") << "x"; }
  auto broken = makeDelegate(dir.path() / "plain-file" / "support");
  EXPECT_EQ(broken->applicationDidFinishLaunching(), AppDelegate::Launch::lockFailed);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"terminate"});
  EXPECT_NE(log().find("[App] 音声入力の実行権を取得できないため起動を中止: Not a directory"), std::string::npos)
      << log();
  EXPECT_TRUE(held.empty());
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
