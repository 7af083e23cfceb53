// The five hotkey assignments with their defaults, validation rules and the stored form kept under
// "hotkeys.v1" (UTF-8 bytes of one compact JSON object).
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/key_shortcut.h"
#include "KoravoCore/shortcuts/shortcut_action.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct ShortcutAssignments {
  // Hold right Option to dictate, tap it twice for hands-free; the launch actions start unassigned.
  KeyShortcut pushToTalk = KeyShortcut::hold(keycode::rightOption);
  KeyShortcut handsFree = KeyShortcut::doubleTapOf(keycode::rightOption);
  std::optional<KeyShortcut> appLaunch;
  std::optional<KeyShortcut> linkLaunch;
  std::optional<KeyShortcut> webSearch;

  std::optional<KeyShortcut> shortcut(ShortcutAction action) const;
  void setShortcut(ShortcutAction action, std::optional<KeyShortcut> shortcut);

  // None only when a label cannot be written as JSON text (not valid UTF-8).
  std::optional<std::string> encodeStored() const;
  // None when the bytes are not the stored form: not a JSON object, a required member missing, a
  // member that is not a string (null is fine for the optional ones) or a string that is no shortcut.
  static std::optional<ShortcutAssignments> decodeStored(std::string_view data);

  friend bool operator==(const ShortcutAssignments&, const ShortcutAssignments&) = default;
};

inline constexpr std::string_view hotkeysDefaultsKey = "hotkeys.v1";

// None when the assignments are acceptable, else the message of the first rule that fails.
// Whether a key combination is one of the editing and quitting keys (Ctrl or Super with A/Z/X/C/V/Q/W).
bool isReservedEditingCombo(const KeyShortcut& shortcut);

// Earlier versions accepted Ctrl with the editing letters; a stored set that holds such a combination for an
// optional action keeps everything else, with that action unassigned.
ShortcutAssignments withoutReservedOptionalCombos(ShortcutAssignments assignments);

std::optional<std::string> validateShortcutAssignments(const ShortcutAssignments& assignments,
                                                       DisplayLanguage language = DisplayLanguage::Japanese);

namespace shortcut_messages {
inline constexpr std::string_view chordOnlyForLaunch =
    "修飾キー2つの組み合わせはアプリ操作・リンク呼び出し・Web検索に設定してください";
inline constexpr std::string_view wrongGestureKind =
    "音声入力は長押しかキーの組み合わせ、ハンズフリーは2回押しかキーの組み合わせを選んでください";
inline constexpr std::string_view unsupportedModifier = "対応していない修飾キーです";
inline constexpr std::string_view keyNotAllowed = "このキーは登録できません";
inline constexpr std::string_view reservedEditingKey = "編集や終了で使うキーです。別の組み合わせを選んでください";
inline constexpr std::string_view chordNeedsHoldKey =
    "音声入力の長押しキーを先に押し、別の修飾キーを追加してください";
inline constexpr std::string_view malformedShortcut = "キーの設定が正しくありません";
inline constexpr std::string_view busy = "音声処理が終わってから変更してください";
inline constexpr std::string_view cannotSave = "キーの設定を保存できませんでした";
// Pieces of the conflict message: 「title」の label と「title」の label が重なっています。…
inline constexpr std::string_view conflictOpen = "「";
inline constexpr std::string_view conflictTitleEnd = "」の ";
inline constexpr std::string_view conflictAnd = " と「";
inline constexpr std::string_view conflictTail = " が重なっています。どちらかのキーを変更してください。";
}  // namespace shortcut_messages

}  // namespace koravo
