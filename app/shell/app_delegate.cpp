#include "app/shell/app_delegate.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/build_variant.h"
#include "app/shell/running_twin_instance.h"
#include "app/support/sleep.h"

#include <QCoroTask>

#include <system_error>

namespace koravo {

namespace {

bool call(const std::function<bool()>& f) { return f ? f() : false; }
void call(const std::function<void()>& f) {
  if (f) f();
}
std::string permitted(bool granted) { return granted ? "許可あり" : "許可なし"; }

// Bounded by the notifier; the launch ends right after.
void tellNotStarted(DesktopNotifier& notifier, const std::string& body) {
  if (!notifier.notify(localized("Koravo Voice は起動しませんでした"), body)) {
    debugLog("[App] 起動しなかったことを通知できなかった");
  }
}

QCoro::Task<void> readinessLoop(QPointer<AppDelegate> self, Scheduler& scheduler, CancellationToken token,
                                std::function<void()> refresh, std::function<void()> start) {
  while (!token.isCancelled() && self) {
    call(refresh);
    call(start);
    // A cancelled sleep only ends the loop.
    auto pause = sleepFor(scheduler, AppDelegate::kReadinessInterval, token);
    co_await pause;
  }
}

}  // namespace

AppDelegate::AppDelegate(Platform& platform, Services services, std::filesystem::path supportFolder, QObject* parent)
    : QObject(parent), platform_(platform), services_(std::move(services)), supportFolder_(std::move(supportFolder)) {}

AppDelegate::~AppDelegate() {
  if (readinessToken_) readinessToken_->cancel();
  // The lock's descriptor closes with this object: its number may soon name another file.
  if (singleInstance_.descriptor() >= 0 && services_.holdsSingleInstance) services_.holdsSingleInstance(-1, -1);
}

std::string AppDelegate::permissionLine() const {
  return " アクセシビリティ: " + permitted(call(services_.accessibilityTrusted)) + " マイク: " +
         permitted(call(services_.microphoneGranted));
}

AppDelegate::Launch AppDelegate::applicationDidFinishLaunching() {
  // 1. An older running copy under one of the application's identifiers takes over.
  auto& instances = platform_.runningInstances();
  if (const auto twin = runningTwinInstance(instances, twinBundleIdentifiers())) {
    const std::string pid = std::to_string(twin->pid);
    debugLog("[App] 二重起動を中止: 既存 pid=" + pid);
    if (!instances.activate(*twin)) {
      debugLog("[App] 既存 pid=" + pid + " が前面に出る求めに応答しない");
      tellNotStarted(platform_.desktopNotifier(),
                     ReasonLocalizer::fill(localized("すでに起動している Koravo Voice（pid %@）が応答しません。終了させてから、もう一度起動してください。"),
                                           {pid}));
    }
    call(services_.terminate);
    return Launch::handedOver;
  }
  // 2. The dictation lock of this build's support folder.
  try {
    if (!singleInstance_.acquire(supportFolder_)) {
      debugLog("[App] 二重起動を中止: 音声入力の実行権は取得済み");
      // Held by a copy this session's bus does not know (another session of the same user): nothing
      // was brought to the front.
      tellNotStarted(platform_.desktopNotifier(),
                     localized("ほかのセッションで起動している Koravo Voice が音声入力を使っています。そちらを終了してから、もう一度起動してください。"));
      call(services_.terminate);
      return Launch::lockHeld;
    }
  } catch (const std::system_error& error) {
    debugLog(std::string("[App] 音声入力の実行権を取得できないため起動を中止: ") + error.code().message());
    call(services_.terminate);
    return Launch::lockFailed;
  }
  // Later launches find this copy by its identifier and hand over to it.
  if (const auto identifier = bundleIdentifier()) {
    QPointer<AppDelegate> self(this);
    instances.publish(*identifier, [self] {
      if (self) call(self->services_.bringToFront);
    });
  }
  if (services_.holdsSingleInstance) {
    services_.holdsSingleInstance(singleInstance_.descriptor(), instances.publishedSocket().value_or(-1));
  }
  // 3.-5. The microphone state is read for the start line; the legacy log goes.
  const bool microphone = call(services_.microphoneGranted);
  DebugLog::removeLegacyLog();
  call(services_.registerDiagnosticReports);
  // 6. Sleep, wake and session activity.
  observeSystem();
  // 7. The start line.
  debugLog("[App] 起動 " + bundleIdentifier().value_or("?") + " アクセシビリティ: " +
           permitted(call(services_.accessibilityTrusted)) + " マイク: " + permitted(microphone));
  call(services_.readLastQuitMark);
  // 8. Onboarding, or the accessibility prompt once it is done.
  if (call(services_.onboardingCompleted)) {
    call(services_.promptForAccessibility);
  } else {
    call(services_.showOnboarding);
  }
  // 9. Only the production bundle keeps a login item.
  if (services_.applyLoginItem) services_.applyLoginItem(isProductionBundle() && call(services_.launchAtLogin));
  // 10. The cue sounds were prepared with the platform; the MCP bridge follows its settings from here.
  platform_.soundCues();
  call(services_.startMCPBridge);
  // 11. Dictation is kept started.
  startReadinessLoop();
  return Launch::running;
}

void AppDelegate::observeSystem() {
  QPointer<AppDelegate> self(this);
  // Each handler runs as its own main-thread operation, after the event that caused it.
  auto later = [self](std::function<void(AppDelegate&)> action) {
    QMetaObject::invokeMethod(
        self.data(), [self, action] { if (self) action(*self); }, Qt::QueuedConnection);
  };
  platform_.sessionEvents().observe(SessionEvents::Handlers{
      [self, later] {
        if (self) later([](AppDelegate& d) { if (d.services_.setInputMonitoringActive) d.services_.setInputMonitoringActive(false); });
      },
      [self, later] {
        if (!self) return;
        debugLog("[App] スリープから戻った" + self->permissionLine());
        later([](AppDelegate& d) { if (d.services_.setInputMonitoringActive) d.services_.setInputMonitoringActive(true); });
      },
      [self, later] {
        if (self) later([](AppDelegate& d) { if (d.services_.setInputMonitoringActive) d.services_.setInputMonitoringActive(true); });
      },
  });
}

void AppDelegate::applicationDidBecomeActive() {
  call(services_.refreshPermissions);
  if (call(services_.dictationIsIdle)) call(services_.startDictation);
}

void AppDelegate::startReadinessLoop() {
  if (readinessToken_) readinessToken_->cancel();
  readinessToken_ = CancellationToken();
  readinessLoop(QPointer<AppDelegate>(this), platform_.scheduler(), *readinessToken_, services_.refreshPermissions,
                services_.startDictation);
}

void AppDelegate::applicationWillTerminate() {
  call(services_.stopMCPBridge);
  if (readinessToken_) readinessToken_->cancel();
  call(services_.stopDictation);
}

}  // namespace koravo
