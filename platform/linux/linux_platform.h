// The desktop's own backend of every port, each made once. Build it on the main thread after the Qt
// application object exists (the scheduler, key monitor and clipboard live on that thread).
#pragma once

#include "platform/ports/platform.h"

#include <memory>

namespace koravo {

// Declarations are enough here because the header only holds these four by pointer and lends them
// by reference. Whatever deletes them or converts them to a base class needs their definitions and
// so belongs in the .cpp.
class MetricReports;
class QtScheduler;
class SoftwareUpdater;
class X11KeyMonitor;

// Owns each backend through a unique_ptr and lends it out as its port, so a reference or pointer
// from an accessor must not be used after the platform is gone.
class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform();
  // Defined in the .cpp, where the types only declared above are complete; a unique_ptr cannot
  // delete an incomplete type.
  ~LinuxPlatform() override;
  // Declaring the copy operations also suppresses the implicit moves, so no platform is ever left
  // with emptied pointers behind its accessors.
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Scheduler& scheduler() override;
  KeyMonitor& keyMonitor() override;
  KeyPoster& keyPoster() override { return *keyPoster_; }
  FrontAppPort& frontApp() override { return *frontApp_; }
  AccessibilityReader& accessibilityReader() override { return *accessibilityReader_; }
  AccessibleTextPort& accessibleText() override { return *accessibleText_; }
  PasteKeyboardPort& pasteKeyboard() override { return *pasteKeyboard_; }
  PasteClipboardPort& pasteClipboard() override { return *pasteClipboard_; }
  AudioHardware& audioHardware() override { return *audioHardware_; }
  SpeechEngine& speechEngine() override { return *speechEngine_; }
  KeychainPort& keychain() override { return *keychain_; }
  SoundCuePlayer& soundCues() override { return *soundCues_; }
  WorkspacePort& workspace() override { return *workspace_; }
  BrowserTabOpener::Browser& browser() override { return *browser_; }
  std::unique_ptr<SystemAudioSource> makeSystemAudioSource() override;
  RunningInstances& runningInstances() override { return *runningInstances_; }
  SessionEvents& sessionEvents() override { return *sessionEvents_; }
  // A pointer where most accessors give a reference, but never null here, since the constructor
  // always makes the backend.
  OutputVolume* outputVolume() override { return outputVolume_.get(); }
  KeyGrabber& keyGrabber() override { return *keyGrabber_; }
  ProcessRunner* processRunner() override { return processRunner_.get(); }
  DesktopCompositing& desktopCompositing() override { return *desktopCompositing_; }
  AccessibilitySwitch& accessibilitySwitch() override { return *accessibilitySwitch_; }
  WindowManagerPresence& windowManager() override { return *windowManager_; }
  DesktopNotifier& desktopNotifier() override { return *desktopNotifier_; }
  // The application's updater, which never downloads or runs code here.
  SoftwareUpdater& softwareUpdater() { return *softwareUpdater_; }
  // The metric reporting service, a stand-in that never delivers here.
  MetricReports& metricReports() { return *metricReports_; }

 private:
  // Declaration order is construction order: a member must stand below each one its constructor
  // dereferences, or it would be handed a pointer that is not yet set.
  std::unique_ptr<QtScheduler> scheduler_;
  std::unique_ptr<X11KeyMonitor> keyMonitor_;
  std::unique_ptr<KeyPoster> keyPoster_;
  // Must hold an EwmhFrontApp, although typed as the port: the constructor casts it back for both
  // browser_ and windowManager_, so it also has to stand above them.
  std::unique_ptr<FrontAppPort> frontApp_;
  std::unique_ptr<AccessibilityReader> accessibilityReader_;
  std::unique_ptr<AccessibleTextPort> accessibleText_;
  // Built on *keyPoster_, so it stays below that member.
  std::unique_ptr<PasteKeyboardPort> pasteKeyboard_;
  std::unique_ptr<PasteClipboardPort> pasteClipboard_;
  std::unique_ptr<AudioHardware> audioHardware_;
  // Making the engine loads no decoder; that waits for the first acquireDecoder() or prepare().
  std::unique_ptr<SpeechEngine> speechEngine_;
  std::unique_ptr<KeychainPort> keychain_;
  std::unique_ptr<SoundCuePlayer> soundCues_;
  std::unique_ptr<RunningInstances> runningInstances_;
  std::unique_ptr<SessionEvents> sessionEvents_;
  std::unique_ptr<WorkspacePort> workspace_;
  std::unique_ptr<ProcessRunner> processRunner_;  // before the browser, which runs its commands
  std::unique_ptr<BrowserTabOpener::Browser> browser_;
  std::unique_ptr<SoftwareUpdater> softwareUpdater_;
  std::unique_ptr<OutputVolume> outputVolume_;
  std::unique_ptr<MetricReports> metricReports_;
  std::unique_ptr<KeyGrabber> keyGrabber_;
  std::unique_ptr<DesktopCompositing> desktopCompositing_;
  std::unique_ptr<AccessibilitySwitch> accessibilitySwitch_;
  std::unique_ptr<WindowManagerPresence> windowManager_;  // asks the front-app backend
  std::unique_ptr<DesktopNotifier> desktopNotifier_;
};

}  // namespace koravo
