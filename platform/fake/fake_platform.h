// Every port as a test double, with the concrete fakes open to the test. Time is the scheduler the
// test passes in (a manual one, so every delay runs in virtual time).
#pragma once

#include "platform/fake/fake_accessibility_reader.h"
#include "platform/fake/fake_accessibility_switch.h"
#include "platform/fake/fake_accessible_text.h"
#include "platform/fake/fake_audio_hardware.h"
#include "platform/fake/fake_browser.h"
#include "platform/fake/fake_desktop_compositing.h"
#include "platform/fake/fake_desktop_notifier.h"
#include "platform/fake/fake_front_app.h"
#include "platform/fake/fake_key_grabber.h"
#include "platform/fake/fake_key_monitor.h"
#include "platform/fake/fake_key_poster.h"
#include "platform/fake/fake_keychain.h"
#include "platform/fake/fake_output_volume.h"
#include "platform/fake/fake_paste_clipboard.h"
#include "platform/fake/fake_paste_keyboard.h"
#include "platform/fake/fake_process_runner.h"
#include "platform/fake/fake_running_instances.h"
#include "platform/fake/fake_session_events.h"
#include "platform/fake/fake_sound_cue_player.h"
#include "platform/fake/fake_system_audio_source.h"
#include "platform/fake/fake_workspace.h"
#include "platform/fake/scripted_speech_engine.h"
#include "platform/ports/platform.h"

namespace koravo::fake {

class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(Scheduler& scheduler) : scheduler_(scheduler) {}

  Scheduler& scheduler() override { return scheduler_; }
  KeyMonitor& keyMonitor() override { return keys; }
  KeyPoster& keyPoster() override { return poster; }
  FrontAppPort& frontApp() override { return front; }
  AccessibilityReader& accessibilityReader() override { return accessibility; }
  AccessibleTextPort& accessibleText() override { return fields; }
  PasteKeyboardPort& pasteKeyboard() override { return keyboard; }
  PasteClipboardPort& pasteClipboard() override { return clipboard; }
  AudioHardware& audioHardware() override { return audio; }
  SpeechEngine& speechEngine() override { return speech; }
  KeychainPort& keychain() override { return secrets; }
  SoundCuePlayer& soundCues() override { return cues; }
  WorkspacePort& workspace() override { return desktop; }
  BrowserTabOpener::Browser& browser() override { return browsers; }
  std::unique_ptr<SystemAudioSource> makeSystemAudioSource() override;
  RunningInstances& runningInstances() override { return realInstances ? *realInstances : instances; }
  SessionEvents& sessionEvents() override { return session; }
  OutputVolume* outputVolume() override { return realOutput ? realOutput : &output; }
  KeyGrabber& keyGrabber() override { return grabber; }
  ProcessRunner* processRunner() override { return &processes; }
  DesktopCompositing& desktopCompositing() override { return compositing; }
  AccessibilitySwitch& accessibilitySwitch() override { return a11ySwitch; }
  DesktopNotifier& desktopNotifier() override { return realNotifier ? *realNotifier : notifier; }

  FakeKeyMonitor keys;
  FakeKeyPoster poster;
  FakeFrontApp front;
  FakeAccessibilityReader accessibility;
  FakeAccessibleText fields;
  FakePasteKeyboard keyboard;
  FakePasteClipboard clipboard;
  test::FakeAudioHardware audio;
  test::ScriptedSpeechEngine speech;
  FakeKeychain secrets;
  FakeSoundCuePlayer cues;
  FakeRunningInstances instances;
  FakeSessionEvents session;
  FakeWorkspace desktop;
  FakeBrowser browsers;
  FakeOutputVolume output;
  FakeKeyGrabber grabber;
  FakeProcessRunner processes;
  FakeDesktopCompositing compositing;
  FakeAccessibilitySwitch a11ySwitch;
  FakeDesktopNotifier notifier;
  // The desktop's own output instead of `output`, for tests against the real sound server.
  OutputVolume* realOutput = nullptr;
  // The desktop's own notification service instead of `notifier`.
  DesktopNotifier* realNotifier = nullptr;
  // The desktop's own running copies (the session bus) instead of `instances`.
  RunningInstances* realInstances = nullptr;
  // Shared by every system-audio source this platform makes.
  std::shared_ptr<test::FakeSystemAudioSource::Shared> systemAudio = std::make_shared<test::FakeSystemAudioSource::Shared>();

 private:
  Scheduler& scheduler_;
};

}  // namespace koravo::fake
