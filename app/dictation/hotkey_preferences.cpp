#include "app/dictation/hotkey_preferences.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_defaults.h"

#include <string_view>

namespace koravo {

HotkeyPreferences::HotkeyPreferences(DefaultsStore& defaults, std::function<DisplayLanguage()> language,
                                     QObject* parent)
    : QObject(parent), defaults_(defaults), language_(std::move(language)) {
  // Unreadable or invalid data leaves the defaults in force and the stored bytes untouched until the
  // next successful save.
  const auto data = defaults_.dataValue(hotkeysDefaultsKey);
  if (!data) return;
  const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
  auto decoded = ShortcutAssignments::decodeStored(bytes);
  if (!decoded) return;
  if (validateShortcutAssignments(*decoded)) {
    auto kept = withoutReservedOptionalCombos(*decoded);
    if (validateShortcutAssignments(kept)) return;
    debugLog("[HK] a stored launch shortcut uses an editing key (Ctrl or Super with A/Z/X/C/V/Q/W) and is "
             "left unassigned");
    decoded = std::move(kept);
  }
  assignments_ = std::move(*decoded);
}

HotkeyPreferences& HotkeyPreferences::shared() {
  // Lives for the whole run, like the store it reads.
  static auto* instance = new HotkeyPreferences(appDefaults());
  return *instance;
}

void HotkeyPreferences::setRecordingShortcut(bool recording) {
  if (recording == isRecordingShortcut_) return;
  isRecordingShortcut_ = recording;
  emit isRecordingShortcutChanged(recording);
}

void HotkeyPreferences::setBusy(bool busy) {
  if (busy == isBusy_) return;
  isBusy_ = busy;
  emit isBusyChanged(busy);
}

std::optional<std::string> HotkeyPreferences::validate(const ShortcutAssignments& assignments) const {
  return validateShortcutAssignments(assignments, language_());
}

std::optional<std::string> HotkeyPreferences::save(const ShortcutAssignments& assignments) {
  if (isBusy_) return localized(shortcut_messages::busy, language_());
  if (auto message = validate(assignments)) return message;
  const auto encoded = assignments.encodeStored();
  if (!encoded) return localized(shortcut_messages::cannotSave, language_());

  const auto previous = defaults_.object(hotkeysDefaultsKey);
  if (!defaults_.set(hotkeysDefaultsKey, DefaultsValue::data(*encoded))) {
    // The store keeps a refused value in memory; put the old one back so nothing half-applies.
    if (previous) {
      defaults_.set(hotkeysDefaultsKey, *previous);
    } else {
      defaults_.remove(hotkeysDefaultsKey);
    }
    debugLog("[HK] hotkeys.v1 could not be written; assignments unchanged");
    return localized(shortcut_messages::cannotSave, language_());
  }
  assignments_ = assignments;
  emit assignmentsChanged();
  return std::nullopt;
}

}  // namespace koravo
