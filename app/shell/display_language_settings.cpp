#include "app/shell/display_language_settings.h"

#include "KoravoCore/i18n/language_preferences.h"
#include "app/shell/relaunch_handoff.h"

namespace koravo {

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
  if (stored != DisplayLanguage::System) return stored != effective_;
  const auto desktop = chooseLocalization(systemPreferred_);
  return !desktop || *desktop != effective_;
}

bool DisplayLanguageSettings::relaunch() { return startRelaunchedInstance(); }

}  // namespace koravo
