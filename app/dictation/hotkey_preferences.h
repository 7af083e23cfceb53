// The hotkey assignments in force: loads them from "hotkeys.v1" (defaults when unreadable or invalid),
// validates and stores edits, and tells observers when they change. Main thread only.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/shortcuts/shortcut_assignments.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace koravo {

class HotkeyPreferences final : public QObject {
  Q_OBJECT
 public:
  // Messages are in `language`; by default in the language this run shows.
  explicit HotkeyPreferences(DefaultsStore& defaults,
                             std::function<DisplayLanguage()> language = [] { return DisplayLanguage::System; },
                             QObject* parent = nullptr);

  // Made on first use over the application's defaults store.
  static HotkeyPreferences& shared();

  const ShortcutAssignments& assignments() const { return assignments_; }
  bool isRecordingShortcut() const { return isRecordingShortcut_; }
  bool isBusy() const { return isBusy_; }
  void setRecordingShortcut(bool recording);
  void setBusy(bool busy);

  // None when the assignments were validated, stored and published; else why nothing changed. The store
  // writes them on its own thread; should that write fail, saveFailed follows.
  std::optional<std::string> save(const ShortcutAssignments& assignments);
  std::optional<std::string> validate(const ShortcutAssignments& assignments) const;

 signals:
  void assignmentsChanged();
  void isRecordingShortcutChanged(bool recording);
  void isBusyChanged(bool busy);
  // The last saved assignments, in force, could not be written yet: the message for the shortcut rows.
  void saveFailed(const QString& message);

 private:
  void tellIfNotSaved();

  DefaultsStore& defaults_;
  std::function<DisplayLanguage()> language_;
  std::uint64_t saves_ = 0;
  ShortcutAssignments assignments_;
  bool isRecordingShortcut_ = false;
  bool isBusy_ = false;
};

}  // namespace koravo
