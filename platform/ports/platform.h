// Every operating-system service the application's services use, made once and handed to them: the
// desktop's own backends in the application, test doubles in tests. No service builds a backend itself.
#pragma once

#include "KoravoCore/launch/browser_tab.h"
#include "KoravoCore/support/clock.h"
#include "platform/ports/accessibility_reader.h"
#include "platform/ports/accessibility_switch.h"
#include "platform/ports/accessible_text_port.h"
#include "platform/ports/audio_hardware.h"
#include "platform/ports/desktop_compositing.h"
#include "platform/ports/desktop_notifier.h"
#include "platform/ports/front_app_port.h"
#include "platform/ports/key_grabber.h"
#include "platform/ports/key_monitor.h"
#include "platform/ports/key_poster.h"
#include "platform/ports/keychain_port.h"
#include "platform/ports/output_volume.h"
#include "platform/ports/paste_clipboard_port.h"
#include "platform/ports/paste_keyboard_port.h"
#include "platform/ports/process_runner.h"
#include "platform/ports/running_instances.h"
#include "platform/ports/session_events.h"
#include "platform/ports/sound_cue_player.h"
#include "platform/ports/speech_engine.h"
#include "platform/ports/system_audio_source.h"
#include "platform/ports/window_manager_presence.h"
#include "platform/ports/workspace_port.h"

#include <memory>

namespace koravo {

class Platform {
 public:
  virtual ~Platform() = default;

  // "Now" and every delay; callbacks run on the main thread.
  virtual Scheduler& scheduler() = 0;
  // Desktop-wide key events behind the global hotkeys.
  virtual KeyMonitor& keyMonitor() = 0;
  virtual KeyPoster& keyPoster() = 0;
  virtual FrontAppPort& frontApp() = 0;
  virtual AccessibilityReader& accessibilityReader() = 0;
  virtual AccessibleTextPort& accessibleText() = 0;
  virtual PasteKeyboardPort& pasteKeyboard() = 0;
  virtual PasteClipboardPort& pasteClipboard() = 0;
  virtual AudioHardware& audioHardware() = 0;
  virtual SpeechEngine& speechEngine() = 0;
  virtual KeychainPort& keychain() = 0;
  virtual SoundCuePlayer& soundCues() = 0;
  // Opens addresses in the default browser and starts installed applications.
  virtual WorkspacePort& workspace() = 0;
  // The browser whose front window a voice-launched address may open a new tab in.
  virtual BrowserTabOpener::Browser& browser() = 0;
  // A new source of what the machine plays, one per system-audio capture.
  virtual std::unique_ptr<SystemAudioSource> makeSystemAudioSource() = 0;
  // Other running copies of the application, and this one's presence for later launches.
  virtual RunningInstances& runningInstances() = 0;
  // Sleep, wake and the user's session becoming active.
  virtual SessionEvents& sessionEvents() = 0;
  // The output whose volume is lowered while recording; none on a desktop that has no control of it.
  virtual OutputVolume* outputVolume() { return nullptr; }
  // The keys the agent's card takes while it waits for a decision; a desktop without one refuses.
  virtual KeyGrabber& keyGrabber() { return unavailableKeyGrabber(); }
  // Outside programs run as child processes; none where no program may be started.
  virtual ProcessRunner* processRunner() { return nullptr; }
  // Whether translucent windows show what lies below them; a desktop that cannot tell is taken to.
  virtual DesktopCompositing& desktopCompositing() { return assumedCompositing(); }
  // The desktop's accessibility bus switch; a desktop without one turns nothing on.
  virtual AccessibilitySwitch& accessibilitySwitch() { return missingAccessibilitySwitch(); }
  // Whether a window manager hands the keyboard focus on; a desktop that cannot tell is taken to.
  virtual WindowManagerPresence& windowManager() { return assumedWindowManager(); }
  // The desktop's notification service, whose messages outlive the application; a desktop without one
  // shows nothing.
  virtual DesktopNotifier& desktopNotifier() { return missingDesktopNotifier(); }
};

}  // namespace koravo
