// The owner of the application's start-up and shut-down: the single-instance checks, the system
// observers, the start log line, onboarding or the accessibility prompt, the login item, the sound cues
// and the MCP bridge, and a readiness loop that keeps dictation started for the life of the process.
// Main thread only.
#pragma once

#include "KoravoCore/support/cancellation_token.h"
#include "app/shell/single_instance_guard.h"
#include "platform/ports/platform.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace koravo {

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  static constexpr Duration kReadinessInterval = std::chrono::seconds(2);

  // What start-up drives in the other services; the application wires them to the dictation
  // controller, the permission status, onboarding, the login item and the MCP bridge.
  struct Services {
    std::function<void()> startDictation;
    std::function<void()> stopDictation;
    std::function<bool()> dictationIsIdle;
    std::function<void(bool)> setInputMonitoringActive;
    // Hands the diagnostic-report writer to the system's metric service.
    std::function<void()> registerDiagnosticReports;
    // Refreshes the permission status for the current dictation locale.
    std::function<void()> refreshPermissions;
    std::function<bool()> accessibilityTrusted;
    std::function<bool()> microphoneGranted;
    // Asks the desktop to trust the application, with its prompt; the answer is not used.
    std::function<void()> promptForAccessibility;
    std::function<bool()> onboardingCompleted;
    std::function<void()> showOnboarding;
    // Registers (true) or removes (false) the login item.
    std::function<void(bool)> applyLoginItem;
    std::function<bool()> launchAtLogin;
    std::function<void()> startMCPBridge;
    std::function<void()> stopMCPBridge;
    // Asks the application to end (its shut-down then runs).
    std::function<void()> terminate;
    // Another launch handed over to this one: bring the application to the front.
    std::function<void()> bringToFront;
    // Reads the mark of a last quit that left settings unsaved, so the menu and the settings say so; only
    // the copy that goes on running reads it.
    std::function<void()> readLastQuitMark;
    // This copy now runs as the single instance: what makes it so (the lock's descriptor, and the socket
    // that holds its bus name, -1 when none) for a forced end to let go of; -1 and -1 once it no longer is.
    std::function<void(int lockDescriptor, int busSocket)> holdsSingleInstance;
  };

  enum class Launch { running, handedOver, lockHeld, lockFailed };

  AppDelegate(Platform& platform, Services services, std::filesystem::path supportFolder, QObject* parent = nullptr);
  ~AppDelegate() override;

  // The start-up sequence; anything but `running` has asked the application to terminate. A launch that
  // ends because a copy that does not answer, or one this session cannot reach, holds the application
  // says so in a desktop notification: it would end unseen otherwise.
  Launch applicationDidFinishLaunching();
  // The shut-down sequence: the MCP bridge, the readiness loop, the controller.
  void applicationWillTerminate();
  // The application became active: refresh the permissions, then start dictation when idle.
  void applicationDidBecomeActive();

  bool readinessLoopRunning() const { return readinessToken_.has_value() && !readinessToken_->isCancelled(); }

 private:
  void observeSystem();
  void startReadinessLoop();
  std::string permissionLine() const;

  Platform& platform_;
  Services services_;
  std::filesystem::path supportFolder_;
  SingleInstanceGuard singleInstance_;
  std::optional<CancellationToken> readinessToken_;
};

}  // namespace koravo
