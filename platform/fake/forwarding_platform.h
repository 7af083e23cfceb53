// A platform that hands out another platform's ports, so that a test replaces only the few it stands in
// for. The optional ports keep the base's "none here" answers unless a test forwards them too: a test
// that lowers no real volume nor starts real programs must not get them by accident.
#pragma once

#include "platform/ports/platform.h"

namespace koravo::fake {

class ForwardingPlatform : public Platform {
 public:
  Scheduler& scheduler() override { return inner().scheduler(); }
  KeyMonitor& keyMonitor() override { return inner().keyMonitor(); }
  KeyPoster& keyPoster() override { return inner().keyPoster(); }
  FrontAppPort& frontApp() override { return inner().frontApp(); }
  AccessibilityReader& accessibilityReader() override { return inner().accessibilityReader(); }
  AccessibleTextPort& accessibleText() override { return inner().accessibleText(); }
  PasteKeyboardPort& pasteKeyboard() override { return inner().pasteKeyboard(); }
  PasteClipboardPort& pasteClipboard() override { return inner().pasteClipboard(); }
  AudioHardware& audioHardware() override { return inner().audioHardware(); }
  SpeechEngine& speechEngine() override { return inner().speechEngine(); }
  KeychainPort& keychain() override { return inner().keychain(); }
  SoundCuePlayer& soundCues() override { return inner().soundCues(); }
  WorkspacePort& workspace() override { return inner().workspace(); }
  BrowserTabOpener::Browser& browser() override { return inner().browser(); }
  std::unique_ptr<SystemAudioSource> makeSystemAudioSource() override { return inner().makeSystemAudioSource(); }
  RunningInstances& runningInstances() override { return inner().runningInstances(); }
  SessionEvents& sessionEvents() override { return inner().sessionEvents(); }

 protected:
  // The platform whose ports are handed out; a member of the subclass, or one it was given.
  virtual Platform& inner() = 0;
};

}  // namespace koravo::fake
