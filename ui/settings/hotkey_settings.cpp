/*
 * Shows one row per shortcut action and turns its buttons into changes of the shared hotkey
 * preferences. No button edits a row directly: clearing and resetting build a complete set of
 * assignments and save it, recording is left to a dialog, and the rows are redrawn when the
 * preferences signal a change. Errors travel separately, from the result of a save or the
 * saveFailed signal into one label, and a redraw does not clear them.
 */
#include "ui/settings/hotkey_settings.h"

#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/dictation/hotkey_preferences.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/shortcut_recording_sheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

using settings_form::text;

namespace {

// Push-to-talk and hands-free always need a key, so their rows get no clear button and Row::clear
// stays null for them.
bool isOptional(ShortcutAction action) {
  return action != ShortcutAction::pushToTalk && action != ShortcutAction::handsFree;
}

// Builds object names such as "hotkey.", the action's raw value, then ".clear". Only the pointer
// of the raw value is passed on, so it has to be zero-terminated. The two-argument form of arg
// fills both places in one pass, so a percent sign in the first cannot be taken for a placeholder.
QString partName(ShortcutAction action, const char* part) {
  return QStringLiteral("hotkey.%1.%2").arg(QString::fromUtf8(shortcutActionRawValue(action).data()),
                                             QString::fromLatin1(part));
}

}  // namespace

HotkeySettings::HotkeySettings(HotkeyPreferences& preferences, Scheduler& scheduler, NativeKeyCodeLookup keyCodes,
                               QWidget* parent)
    : QGroupBox(text("ホットキー"), parent),
      preferences_(preferences),
      scheduler_(scheduler),
      keyCodes_(std::move(keyCodes)) {
  setObjectName(QStringLiteral("hotkeys"));
  auto* rows = new QVBoxLayout(this);
  rows->setSpacing(6);

  // The order of allShortcutActions is the order of the rows on screen; rows_ is only the lookup
  // that refresh goes through.
  for (const ShortcutAction action : allShortcutActions) {
    const QString title = QString::fromStdString(shortcutActionTitle(action, currentDisplayLanguage()));
    auto* line = new QWidget(this);
    line->setObjectName(partName(action, "row"));
    line->setAccessibleName(title);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(title, line);
    name->setObjectName(partName(action, "title"));
    layout->addWidget(name);
    layout->addStretch(1);
    Row row;
    row.shortcut = new QLabel(line);
    row.shortcut->setObjectName(partName(action, "shortcut"));
    row.shortcut->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(row.shortcut);
    if (isOptional(action)) {
      row.clear = new QPushButton(text("解除"), line);
      row.clear->setObjectName(partName(action, "clear"));
      // The action is captured by value because the loop variable is gone by the time the button
      // is clicked.
      connect(row.clear, &QPushButton::clicked, this, [this, action] { clearShortcut(action); });
      layout->addWidget(row.clear);
    }
    row.change = new QPushButton(text("変更"), line);
    row.change->setObjectName(partName(action, "change"));
    // The visible text is the same on every row, so the accessible name adds the action's title to
    // tell the buttons apart.
    row.change->setAccessibleName(title + text("のキーを変更"));
    connect(row.change, &QPushButton::clicked, this, [this, action] { edit(action); });
    layout->addWidget(row.change);
    rows->addWidget(line);
    // Row holds plain pointers, so storing a copy is enough; the widgets belong to `line`.
    rows_[action] = row;
  }

  settings_form::addCaption(
      rows, text("Web検索は、話した検索語をGoogleに送り、ブラウザで検索結果を開きます。音声認識は端末内で行います。"),
      "hotkeys.webSearchNote");
  settings_form::addCaption(rows, text("検索語の間で少し間を空けるとスペースで区切ります。末尾の「。」は付きません。"),
                            "hotkeys.spacingNote");
  auto* resetRow = new QHBoxLayout;
  reset_ = new QPushButton(text("既定に戻す"), this);
  reset_->setObjectName(QStringLiteral("hotkeys.reset"));
  connect(reset_, &QPushButton::clicked, this, &HotkeySettings::resetToDefaults);
  resetRow->addWidget(reset_);
  resetRow->addStretch(1);
  rows->addLayout(resetRow);
  busy_ = settings_form::addCaption(rows, text("音声処理が終わってから変更してください"), "hotkeys.busy");
  errorLabel_ = settings_form::addError(rows, "hotkeys.error");
  settings_form::addCaption(rows, text("他のアプリやデスクトップで使っているキーは避けてください。"), "hotkeys.avoidNote");
  settings_form::addCaption(rows, text("長押し・2回押し・修飾キー追加は別の操作です。同じ操作は1つの機能だけに登録できます。"),
                            "hotkeys.distinctNote");
  linkChord_ = settings_form::addCaption(
      rows,
      text("音声入力のキーを押したまま追加キーでリンクモードに切り替えます。追加キーを離しても維持し、音声入力のキーを離すと実行します。"),
      "hotkeys.linkChordNote");
  linkShift_ = settings_form::addCaption(rows, text("Shiftは左右どちらも使えます。"), "hotkeys.linkShiftNote");
  searchChord_ = settings_form::addCaption(
      rows,
      text("音声入力のキーを押したまま追加キーで検索モードに切り替えます。追加キーを離しても維持し、音声入力のキーを離すと検索します。"),
      "hotkeys.searchChordNote");
  launchDoubleTap_ = settings_form::addCaption(
      rows,
      text("アプリ操作・リンク呼び出し・Web検索の2回押しは、録音開始後にキーを離して話し、もう一度同じキーを2回押すと実行します。Escで取り消せます。"),
      "hotkeys.launchDoubleTapNote");

  // A change of assignments and a change of the busy state both lead to the same full redraw,
  // which reads everything afresh from the preferences.
  connect(&preferences_, &HotkeyPreferences::assignmentsChanged, this, &HotkeySettings::refresh);
  connect(&preferences_, &HotkeyPreferences::isBusyChanged, this, &HotkeySettings::refresh);
  connect(&preferences_, &HotkeyPreferences::saveFailed, this,
          [this](const QString& message) { setError(message.toStdString()); });
  refresh();
}

void HotkeySettings::refresh() {
  const auto& assignments = preferences_.assignments();
  const bool busy = preferences_.isBusy();
  for (auto& [action, row] : rows_) {
    // An action without a shortcut yields an empty result, shown as "not set", and its clear
    // button is hidden because there is nothing to clear.
    const auto shortcut = assignments.shortcut(action);
    row.shortcut->setText(shortcut ? QString::fromStdString(shortcutDisplayLabel(*shortcut)) : text("未設定"));
    if (row.clear != nullptr) {
      row.clear->setVisible(shortcut.has_value());
      row.clear->setEnabled(!busy);
    }
    row.change->setEnabled(!busy);
  }
  // Default-constructed assignments are the defaults, the same value resetToDefaults saves, so the
  // button is off when pressing it would change nothing.
  reset_->setEnabled(!busy && !(assignments == ShortcutAssignments{}));
  busy_->setVisible(busy);

  const auto isKind = [](const std::optional<KeyShortcut>& s, KeyShortcut::Kind kind) { return s && s->kind == kind; };
  // When this is true linkLaunch holds a value, and the Shift test below relies on it before
  // dereferencing. A link chord with left Shift shows both link notes; a double tap on the link
  // action shows neither, only the double-tap note.
  const bool linkChord = isKind(assignments.linkLaunch, KeyShortcut::Kind::modifierChord);
  linkChord_->setVisible(linkChord);
  linkShift_->setVisible(linkChord && (assignments.linkLaunch->regularKeyCode == keycode::leftShift ||
                                       assignments.linkLaunch->regularKeyCode == keycode::rightShift));
  searchChord_->setVisible(isKind(assignments.webSearch, KeyShortcut::Kind::modifierChord));
  launchDoubleTap_->setVisible(isKind(assignments.appLaunch, KeyShortcut::Kind::doubleTap) ||
                               isKind(assignments.linkLaunch, KeyShortcut::Kind::doubleTap) ||
                               isKind(assignments.webSearch, KeyShortcut::Kind::doubleTap));
}

// An empty error clears the text and hides the label, so passing on the result of a successful
// save removes an earlier message.
void HotkeySettings::setError(std::optional<std::string> error) {
  error_ = std::move(error);
  errorLabel_->setText(error_ ? QString::fromStdString(*error_) : QString());
  errorLabel_->setVisible(error_.has_value());
}

// Allows one sheet at a time. The dialog opens without blocking, so cleanup waits for finished:
// editing_ is reset at once, but sheet_ turns null only when the deferred deletion runs, and a
// call before then is ignored.
void HotkeySettings::edit(ShortcutAction action) {
  if (sheet_) return;
  editing_ = action;
  auto* sheet = new ShortcutRecordingSheet(action, preferences_, scheduler_, keyCodes_, this);
  sheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this] {
    editing_.reset();
    if (sheet_) sheet_->deleteLater();
  });
  sheet->open();
}

// Works on a copy, so a refused save leaves the current assignments and the row as they were, with
// the reason shown below.
void HotkeySettings::clearShortcut(ShortcutAction action) {
  ShortcutAssignments next = preferences_.assignments();
  next.setShortcut(action, std::nullopt);
  setError(preferences_.save(next));
}

void HotkeySettings::resetToDefaults() { setError(preferences_.save(ShortcutAssignments{})); }

}  // namespace koravo
