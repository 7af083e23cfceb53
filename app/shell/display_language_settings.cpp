/*
 * Stores the display language override and works out whether a restart would change what is shown.
 * startUp() has to run first: it reads the override, combines it with the desktop's languages and
 * fixes the language of this run. shared() then takes that language as its reference, apply()
 * changes the stored override alone, and needsRestart() compares the two.
 */
#include "app/shell/display_language_settings.h"

#include "KoravoCore/i18n/language_preferences.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/shell/relaunch_handoff.h"

namespace koravo {

// System is not a language that can be shown, so it is turned into Japanese here; needsRestart()
// relies on effective_ being a concrete language.
DisplayLanguageSettings::DisplayLanguageSettings(OverrideAccess access, DisplayLanguage effective,
                                                 std::vector<std::string> systemPreferred)
    : access_(std::move(access)),
      effective_(effective == DisplayLanguage::System ? DisplayLanguage::Japanese : effective),
      systemPreferred_(std::move(systemPreferred)) {}

DisplayLanguage DisplayLanguageSettings::saved() const {
  return languageFromOverride(access_.read ? access_.read() : std::nullopt);
}

void DisplayLanguageSettings::apply(DisplayLanguage language) {
  if (!access_.write) return;
  switch (language) {
    case DisplayLanguage::System: access_.write(std::nullopt); break;
    case DisplayLanguage::Japanese: access_.write(std::vector<std::string>{"ja"}); break;
    case DisplayLanguage::English: access_.write(std::vector<std::string>{"en"}); break;
  }
}

bool DisplayLanguageSettings::needsRestart() const {
  const DisplayLanguage stored = saved();
  // A stored language decides without the desktop's list: English stored while Japanese is shown
  // gives true. With no override, a desktop list that resolves to Japanese gives false in the same
  // run.
  if (stored != DisplayLanguage::System) return stored != effective_;
  const auto desktop = chooseLocalization(systemPreferred_);
  return !desktop || *desktop != effective_;
}

bool DisplayLanguageSettings::relaunch() { return startRelaunchedInstance(); }

}  // namespace koravo

namespace koravo {

DisplayLanguageSettings::OverrideAccess DisplayLanguageSettings::overrideAccessFor(
    const std::optional<std::string>& bundleIdentifier) {
  std::shared_ptr<DefaultsStore> store =
      bundleIdentifier ? DefaultsStore::forDomain(*bundleIdentifier) : std::shared_ptr<DefaultsStore>();
  // Without a store both functions still exist, so startUp() can call access.read() unchecked.
  if (!store) return {[] { return OverrideList(); }, [](const OverrideList&) {}};
  return {
      [store]() -> OverrideList {
        // Anything but a list of strings reads as no override.
        auto array = store->arrayValue(kOverrideKey);
        if (!array) return std::nullopt;
        std::vector<std::string> codes;
        for (const DefaultsValue& v : *array) {
          // One entry that is not a string discards the whole list, including the codes already
          // collected.
          if (!v.asString()) return std::nullopt;
          codes.push_back(*v.asString());
        }
        return codes;
      },
      // Written on the store's thread; a restart loses nothing, as this run writes what is pending before
      // it ends and the next waits for its end.
      [store](const OverrideList& list) {
        if (!list) {
          store->removeInBackground(kOverrideKey);
          return;
        }
        DefaultsValue::Array array;
        for (const std::string& code : *list) array.emplace_back(code);
        store->setInBackground(kOverrideKey, DefaultsValue(std::move(array)));
      }};
}

DisplayLanguage DisplayLanguageSettings::startUp() {
  const OverrideAccess access = overrideAccessFor(bundleIdentifier());
  const DisplayLanguage language = effectiveLanguageFor(access.read(), systemPreferredLanguages());
  setCurrentDisplayLanguage(language);
  return language;
}

DisplayLanguageSettings& DisplayLanguageSettings::shared() {
  // The language is captured on the first call and not refreshed, so a call before startUp() would
  // keep whatever currentDisplayLanguage() returned then.
  static DisplayLanguageSettings settings(overrideAccessFor(bundleIdentifier()), currentDisplayLanguage(),
                                          systemPreferredLanguages());
  return settings;
}

}  // namespace koravo
