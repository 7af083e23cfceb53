// The language the application shows: the user's override for this application alone (the
// "AppleLanguages" list in the application's own defaults domain) or the desktop's languages. A
// change applies at the next start, which relaunch() performs.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class DisplayLanguageSettings {
 public:
  static constexpr char kOverrideKey[] = "AppleLanguages";

  using OverrideList = std::optional<std::vector<std::string>>;
  // Reads the stored list (none when the key is missing or not a list of strings); writes a list or
  // removes the key (none).
  struct OverrideAccess {
    std::function<OverrideList()> read;
    std::function<void(const OverrideList&)> write;
  };

  // `effective` is the language this run shows; `systemPreferred` the desktop's languages, best first.
  DisplayLanguageSettings(OverrideAccess access, DisplayLanguage effective, std::vector<std::string> systemPreferred);

  // Japanese or English: what this run shows.
  DisplayLanguage effective() const { return effective_; }
  // The stored override; System when there is none or it names another language.
  DisplayLanguage saved() const;
  // Stores the override for the next start: System removes it.
  void apply(DisplayLanguage language);
  // Whether the next start would show another language than this run.
  bool needsRestart() const;

  // Starts a new instance that waits for this one to end; true when it started, and then the caller
  // quits. On failure this instance keeps running unchanged.
  static bool relaunch();

  // Reads the override of the running bundle and the desktop's languages and fixes the language of
  // this run (currentDisplayLanguage). Called once at start-up, before any text is shown.
  static DisplayLanguage startUp();
  // The settings over the running bundle's own defaults domain; made on first use, after startUp().
  static DisplayLanguageSettings& shared();
  // Access to the override in the defaults domain named after `bundleIdentifier`; with no identifier
  // there is nowhere to keep it (reads none, writes nothing).
  static OverrideAccess overrideAccessFor(const std::optional<std::string>& bundleIdentifier);

 private:
  OverrideAccess access_;
  DisplayLanguage effective_;
  std::vector<std::string> systemPreferred_;
};

}  // namespace koravo
