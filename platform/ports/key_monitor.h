// The desktop-wide key monitor behind the global hotkeys. Reports why it cannot work here (no
// display, missing server extension) instead of installing silently with nothing to deliver.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/key_event_source.h"

#include <string>

namespace koravo {

class KeyMonitor : public KeyEventSource {
 public:
  enum class Availability { available, noDisplay, missingExtension };

  virtual Availability availability() const = 0;
  // Whether this desktop has the key at all; fn has no X11 key.
  virtual bool canObserve(KeyCode code) const = 0;
};

// The user-facing reason for anything other than available; empty for available.
std::string keyMonitorAvailabilityMessage(KeyMonitor::Availability availability, DisplayLanguage language = DisplayLanguage::Japanese);

}  // namespace koravo
