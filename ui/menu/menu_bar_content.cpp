/*
 * Turns a MenuBarState into an icon, a status line and a full set of menu items, and answers the
 * shortcuts of the open menu. update() throws away the old items and builds new ones, so no
 * QAction pointer may be kept across it. For that reason the event filter remembers a pressed
 * chord as keys in pressed_ and looks the item up again on release. A command therefore runs in
 * two steps: the key press stores the chord, and the release that leaves no other modifier held
 * closes the menu and triggers the item.
 */
#include "ui/menu/menu_bar_content.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "ui/icons/icon_image.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <utility>

namespace koravo {

namespace {

// The localized text with its one "%@" argument put in.
std::string withArgument(std::string_view japanese, std::string_view argument) {
  std::string text = localized(japanese);
  // A translation without the marker is returned as it is, and the argument is dropped.
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// Masks out flags such as the keypad's, which would otherwise make a chord differ from the item's
// shortcut.
constexpr Qt::KeyboardModifiers kChordModifiers{Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier |
                                                Qt::ShiftModifier};

// The modifier a modifier key itself holds; none for any other key.
Qt::KeyboardModifiers modifierOfKey(int key) {
  switch (key) {
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return Qt::MetaModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return Qt::AltModifier;
    case Qt::Key_Shift: return Qt::ShiftModifier;
    default: return Qt::NoModifier;
  }
}

}  // namespace

Icon menuBarIcon(const MenuBarState& state) {
  switch (state.state) {
    case MenuBarState::Phase::idle:
    case MenuBarState::Phase::arming:
      return Icon::audioLines;
    case MenuBarState::Phase::recording:
      return state.editMode ? Icon::textCursorInput : Icon::audioWaveform;
    case MenuBarState::Phase::processing:
      return state.isThinking ? Icon::sparkles : Icon::ellipsis;
  }
  // Reached only when the phase holds a value outside the enum.
  return Icon::audioLines;
}

// The order of the checks sets the priority: a pending microphone restart hides every phase, while
// missing readiness is told only when idle, so a running recording or processing still shows as
// such.
std::string menuStatusText(const MenuBarState& state) {
  if (state.waitingToRestartMicrophone) return localized("マイクを準備しています");
  if (state.state == MenuBarState::Phase::idle && !state.isReady) {
    return localized("音声入力の準備が必要です。設定で確認してください");
  }
  switch (state.state) {
    case MenuBarState::Phase::idle:
      return withArgument("待機中（%@ で話す）", state.pushToTalkLabel);
    case MenuBarState::Phase::arming:
      return localized("マイクを準備しています");
    case MenuBarState::Phase::recording:
      return localized(state.editMode ? "選択範囲への指示を録音中" : "録音中");
    case MenuBarState::Phase::processing:
      return localized(state.isThinking ? "選択範囲を書き換え中" : "処理中");
  }
  return {};
}

MenuBarContent::MenuBarContent(QMenu& menu, Actions actions, QObject* parent)
    : QObject(parent), menu_(menu), actions_(std::move(actions)) {
  // Qt never matches the shortcuts of a popup menu's own items (it looks for a window holding the
  // menu, and a tray menu has none), so the open menu answers the keys it shows itself.
  menu_.installEventFilter(this);
  // A chord still waiting for its release is dropped when the menu closes, so it cannot fire the
  // next time the menu is open.
  connect(&menu_, &QMenu::aboutToHide, this, [this] { pressed_ = QKeySequence(); });
}

// Hidden and disabled items do not count, so a greyed command cannot be run by its keys: with an
// empty last transcript, Ctrl+Super+V finds nothing.
QAction* MenuBarContent::enabledActionFor(const QKeySequence& keys) const {
  for (QAction* action : menu_.actions()) {
    if (!action->isSeparator() && action->isVisible() && action->isEnabled() && action->shortcut() == keys) return action;
  }
  return nullptr;
}

bool MenuBarContent::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != &menu_ || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers() & kChordModifiers;
  // A release event can still report the very key being let go, so that one is subtracted. For
  // Ctrl+Super+V, releasing V leaves Ctrl and Super and nothing happens; releasing Super leaves
  // Ctrl; releasing Ctrl leaves none, and the command runs.
  if (type == QEvent::KeyRelease) {
    // The command runs once the chord's modifiers are let go: a paste posted while Super is still
    // down would reach the window in front as Ctrl+Super+V.
    if (pressed_.isEmpty() || (modifiers & ~modifierOfKey(key->key())) != Qt::NoModifier) return false;
    // Taken out before hide(), whose aboutToHide clears pressed_.
    const QKeySequence keys = std::exchange(pressed_, QKeySequence());
    // update() may have rebuilt the menu since the press. If the item is now gone or disabled, the
    // menu closes and nothing runs.
    QAction* action = enabledActionFor(keys);
    menu_.hide();
    if (action) action->trigger();
    return true;
  }
  // A modifier pressed alone is only the start of a chord and goes on to the menu.
  if (modifierOfKey(key->key()) != Qt::NoModifier || key->key() == Qt::Key_unknown) return false;
  const QKeySequence keys(QKeyCombination(modifiers, Qt::Key(key->key())));
  // Keys that match no item, such as the arrows, stay with QMenu for its own navigation.
  if (!enabledActionFor(keys)) return false;
  // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress, which follows
  // with the same chord; only that second event is stored.
  key->accept();
  if (type == QEvent::KeyPress) pressed_ = keys;
  return true;
}

// The menu owns the item, so clear() in update() deletes it along with its connection. An empty
// `action` gives an item that does nothing when chosen.
QAction* MenuBarContent::addAction(const std::string& title, const std::function<void()>& action) {
  QAction* item = menu_.addAction(q(title));
  if (action) connect(item, &QAction::triggered, this, [action] { action(); });
  return item;
}

void MenuBarContent::update(const MenuBarState& state) {
  menu_.clear();
  if (state.notice) {
    QAction* notice = menu_.addAction(templateIcon(Icon::circleAlert, 15), q(*state.notice));
    notice->setObjectName(QStringLiteral("menu.notice"));
    notice->setEnabled(false);
    menu_.addSeparator();
  }
  if (state.lastError) {
    // Without a localizer the raw reason is shown.
    const std::string reason = actions_.localizeReason ? actions_.localizeReason(*state.lastError) : *state.lastError;
    QAction* error = menu_.addAction(templateIcon(Icon::circleAlert, 15), q(reason));
    error->setEnabled(false);
    menu_.addSeparator();
  }
  menu_.addAction(q(menuStatusText(state)))->setEnabled(false);
  menu_.addSeparator();

  QAction* repaste = addAction(localized("直前の結果を貼り直す"), actions_.repasteLastTranscript);
  // enabledActionFor() compares with this shortcut, while the text set below changes only what is
  // displayed, so both have to name the same keys.
  repaste->setShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_V));
  // Qt calls the Super key "Meta"; a text after a tab is what the menu shows in the shortcut's place.
  repaste->setText(repaste->text() + QLatin1Char('\t') + q(repasteKeysLabel()));
  repaste->setEnabled(!state.lastTranscript.empty());
  addAction(localized("直前の入力を取り消す"), actions_.undoLastInsert);
  addAction(localized("履歴…"), actions_.openHistory);
  addAction(localized("編集モードの指示…"), actions_.openEditSettings);
  addAction(localized("設定…"), actions_.openSettings)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  addAction(localized("はじめに…"), actions_.showOnboarding);
  // With the updater off the item is left out altogether; with it on but unable to check just now,
  // the item is there and greyed.
  if (state.updaterEnabled) {
    addAction(localized("アップデートを確認…"), actions_.checkForUpdates)->setEnabled(state.canCheckForUpdates);
  }
  menu_.addSeparator();
  addAction(withArgument("%@ を終了", kReleaseApplicationName), actions_.quit)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

}  // namespace koravo
