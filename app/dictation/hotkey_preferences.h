// The hotkey assignments in force: loads them from "hotkeys.v1" (defaults when unreadable or invalid),
// validates and stores edits, and tells observers when they change. Main thread only.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/shortcuts/shortcut_assignments.h"

#include <QObject>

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

  // None when the assignments were validated, stored and published; else why nothing changed.
  std::optional<std::string> save(const ShortcutAssignments& assignments);
  std::optional<std::string> validate(const ShortcutAssignments& assignments) const;

 signals:
  void assignmentsChanged();
  void isRecordingShortcutChanged(bool recording);
  void isBusyChanged(bool busy);

 private:
  DefaultsStore& defaults_;
  std::function<DisplayLanguage()> language_;
  ShortcutAssignments assignments_;
  bool isRecordingShortcut_ = false;
  bool isBusy_ = false;
};

}  // namespace koravo
