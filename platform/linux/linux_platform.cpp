/*
 * Builds the platform's backends in one initializer list and passes some of them on to others: the
 * scheduler to the key monitor, the key poster to the paste keyboard, the front-app backend to the
 * browser and the window manager, the process runner to the browser. The accessors defined here
 * lend out what the constructor made, except that a system audio source is built anew for each
 * call. Nothing else is made lazily, so a borrowed backend stays valid for as long as the platform
 * lives.
 */
#include "platform/linux/linux_platform.h"

#include "KoravoCore/settings/app_folders.h"

#include "platform/linux/atspi/atspi_accessibility_reader.h"
#include "platform/linux/atspi/atspi_bus_switch.h"
#include "platform/linux/atspi/atspi_text_field_access.h"
#include "platform/linux/clipboard/qt_paste_clipboard.h"
#include "platform/linux/dbus/dbus_desktop_notifier.h"
#include "platform/linux/dbus/dbus_running_instances.h"
#include "platform/linux/dbus/logind_session_events.h"
#include "platform/linux/diagnostics/stand_in_metric_reports.h"
#include "platform/linux/keychain/qt_keychain_backend.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "platform/linux/process/posix_process_runner.h"
#include "platform/linux/pulse/pulse_output_volume.h"
#include "platform/linux/pulse/pulse_system_audio_source.h"
#include "platform/linux/qt/qt_scheduler.h"
#include "platform/linux/qtaudio/qt_audio_hardware.h"
#include "platform/linux/qtaudio/qt_sound_cue_player.h"
#include "platform/linux/update/disabled_software_updater.h"
#include "platform/linux/x11/ewmh_front_app.h"
#include "platform/linux/x11/ewmh_window_manager.h"
#include "platform/linux/x11/x11_desktop_compositing.h"
#include "platform/linux/x11/x11_key_grabber.h"
#include "platform/linux/x11/x11_key_monitor.h"
#include "platform/linux/x11/x11_key_poster.h"
#include "platform/linux/x11/xtest_paste_keyboard.h"
#include "platform/linux/xdg/desktop_browser.h"
#include "platform/linux/xdg/xdg_workspace.h"

#include <QGuiApplication>

namespace koravo {

// Members are initialized in the header's order, whatever the order written here, so *scheduler_
// and the like need their member declared above the one that uses it. Both casts hold because
// frontApp_ is made as an EwmhFrontApp in this same list; with another FrontAppPort behind it they
// would be undefined behaviour. The lambda captures a raw pointer to that backend, which outlives
// browser_ because it is declared earlier. The notifier gets the application and desktop file
// names as they stand now, so they must be set beforehand.
LinuxPlatform::LinuxPlatform()
    : scheduler_(std::make_unique<QtScheduler>()),
      keyMonitor_(std::make_unique<X11KeyMonitor>(*scheduler_)),
      keyPoster_(std::make_unique<X11KeyPoster>()),
      frontApp_(std::make_unique<EwmhFrontApp>()),
      accessibilityReader_(std::make_unique<AtspiAccessibilityReader>()),
      accessibleText_(std::make_unique<AtspiTextFieldAccess>()),
      pasteKeyboard_(std::make_unique<XTestPasteKeyboard>(*keyPoster_)),
      pasteClipboard_(std::make_unique<QtPasteClipboard>()),
      audioHardware_(std::make_unique<QtAudioHardware>()),
      speechEngine_(std::make_unique<PocketSphinxEngine>(PocketSphinxEngine::kDefaultModelFolder,
                                                         appSupportDirectory() / "speech-channel-mean")),
      keychain_(std::make_unique<QtKeychainBackend>()),
      soundCues_(std::make_unique<QtSoundCuePlayer>()),
      runningInstances_(std::make_unique<DBusRunningInstances>()),
      sessionEvents_(std::make_unique<LogindSessionEvents>()),
      workspace_(std::make_unique<XdgWorkspace>()),
      processRunner_(std::make_unique<PosixProcessRunner>()),
      browser_(std::make_unique<DesktopBrowser>(
          *frontApp_,
          [front = static_cast<EwmhFrontApp*>(frontApp_.get())](std::uint64_t window) { return front->frame(window); },
          *processRunner_)),
      softwareUpdater_(std::make_unique<DisabledSoftwareUpdater>()),
      outputVolume_(std::make_unique<PulseOutputVolume>()),
      metricReports_(std::make_unique<StandInMetricReports>()),
      keyGrabber_(std::make_unique<X11KeyGrabber>()),
      desktopCompositing_(std::make_unique<X11DesktopCompositing>()),
      accessibilitySwitch_(std::make_unique<AtspiBusSwitch>()),
      windowManager_(std::make_unique<EwmhWindowManager>(static_cast<EwmhFrontApp&>(*frontApp_))),
      desktopNotifier_(std::make_unique<DBusDesktopNotifier>(QCoreApplication::applicationName(),
                                                             QGuiApplication::desktopFileName())) {}

// Members go in reverse order, so the key monitor and paste keyboard end before the scheduler and key
// poster they use.
LinuxPlatform::~LinuxPlatform() = default;

// Out of line because converting to Scheduler& needs the definition of QtScheduler, which the
// header only declares.
Scheduler& LinuxPlatform::scheduler() { return *scheduler_; }
KeyMonitor& LinuxPlatform::keyMonitor() { return *keyMonitor_; }

// The caller owns the returned source, and two calls give two separate objects.
std::unique_ptr<SystemAudioSource> LinuxPlatform::makeSystemAudioSource() {
  return std::make_unique<PulseSystemAudioSource>();
}

}  // namespace koravo
