/*
 * Keeps one validated set of shortcut assignments in memory and in step with the defaults store.
 * Construction reads the stored bytes, decodes and validates them, and falls back to the defaults
 * if any step fails. A save passes the busy test, validation, encoding and the store in that order
 * before it replaces the set in memory and signals observers. The disk write finishes later, and
 * its failure comes back as a separate signal without undoing the change.
 */
#include "app/dictation/hotkey_preferences.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_defaults.h"

#include <QCoreApplication>
#include <QPointer>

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
  // A failed validation gets one second chance: the reserved optional combos are dropped and the
  // rest is validated again. If that passes, the user keeps the other shortcuts; if not, the
  // defaults stay.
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
  // Setting the current value again emits nothing, so observers hear real changes only.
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
  // The cheap refusals come first, and each early return leaves both the store and `assignments_`
  // as they were.
  if (isBusy_) return localized(shortcut_messages::busy, language_());
  if (auto message = validate(assignments)) return message;
  const auto encoded = assignments.encodeStored();
  if (!encoded) return localized(shortcut_messages::cannotSave, language_());

  if (!defaults_.setInBackground(hotkeysDefaultsKey, DefaultsValue::data(*encoded))) {
    return localized(shortcut_messages::cannotSave, language_());
  }
  // Assigned before the signal, so a slot that calls assignments() reads the new set.
  assignments_ = assignments;
  emit assignmentsChanged();
  tellIfNotSaved();
  return std::nullopt;
}

void HotkeyPreferences::tellIfNotSaved() {
  // The keys stay in force and in the store, which writes them again; only the latest save's answer
  // counts, since its write holds every earlier one.
  const std::uint64_t save = ++saves_;
  QPointer<HotkeyPreferences> self(this);
  // The store's answer may come on another thread, so the callback touches no member and only
  // queues a call. The application object is the context because this object may be gone by then;
  // `self` is tested once the queued call runs.
  defaults_.whenSaved([self, save](bool saved) {
    if (saved) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, save] {
          // If save 4 fails after save 5 has started, `saves_` is already 5 and the report for 4
          // is dropped.
          if (!self || save != self->saves_) return;
          debugLog("[HK] hotkeys.v1 could not be written yet; the new assignments stay in force");
          emit self->saveFailed(QString::fromStdString(localized(shortcut_messages::cannotSave, self->language_())));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace koravo
