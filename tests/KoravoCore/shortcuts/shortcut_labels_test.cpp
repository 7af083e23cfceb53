/*
 * Checks the key names shown to the user on Linux, in Japanese and English. They are worked out
 * from the key codes each time, apart from the symbol label stored inside a KeyShortcut. A shorter
 * form for a drawn key cap and the labels of fixed key combinations use the same names.
 */
#include "KoravoCore/shortcuts/shortcut_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace koravo {
namespace {

using Kind = KeyShortcut::Kind;

// Option, Command and Control appear as Alt, Super and Ctrl, with the side in front and " + "
// between keys. The fn key has no side. Codes without a name fall back to their number in both
// languages, so 57 with 300 gives "Mod57 + Key300".
TEST(ShortcutLabels, EveryGestureNamesTheLinuxKeysLeftAndRightApartInBothLanguages) {
  const struct {
    KeyShortcut shortcut;
    std::string japanese;
    std::string english;
  } cases[] = {
      {KeyShortcut::hold(keycode::rightOption), "右Alt", "Right Alt"},
      {KeyShortcut::hold(keycode::leftOption), "左Alt", "Left Alt"},
      {KeyShortcut::hold(keycode::rightCommand), "右Super", "Right Super"},
      {KeyShortcut::hold(keycode::leftControl), "左Ctrl", "Left Ctrl"},
      {KeyShortcut::hold(keycode::function), "fn", "fn"},
      {KeyShortcut::doubleTapOf(keycode::rightOption), "右Alt ×2", "Right Alt ×2"},
      {KeyShortcut::doubleTapOf(keycode::rightControl), "右Ctrl ×2", "Right Ctrl ×2"},
      {KeyShortcut::combo(keycode::leftCommand, 40), "左Super + K", "Left Super + K"},
      {KeyShortcut::combo(keycode::rightShift, keycode::deleteKey), "右Shift + Backspace", "Right Shift + Backspace"},
      {KeyShortcut::combo(keycode::leftOption, keycode::space), "左Alt + Space", "Left Alt + Space"},
      // Either Shift counts in a chord, so it is named without a side.
      {KeyShortcut::chord(keycode::rightOption, keycode::leftShift), "右Alt + Shift", "Right Alt + Shift"},
      {KeyShortcut::chord(keycode::rightOption, keycode::rightCommand), "右Alt + 右Super", "Right Alt + Right Super"},
      // The label stored with the codes plays no part: a stale or foreign one is not shown.
      {KeyShortcut{Kind::modifierHold, keycode::rightOption, 0, "⌘R"}, "右Alt", "Right Alt"},
      {KeyShortcut{Kind::keyCombo, 57, 300, ""}, "Mod57 + Key300", "Mod57 + Key300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortcut.rawValue());
    EXPECT_EQ(shortcutDisplayLabel(c.shortcut, DisplayLanguage::Japanese), c.japanese);
    EXPECT_EQ(shortcutDisplayLabel(c.shortcut, DisplayLanguage::English), c.english);
  }
}

// Only a hold loses its side here. Combos and double taps come back as the full display label, in
// the language asked for.
TEST(ShortcutLabels, TheKeyCapShowsTheHeldKeyWithoutItsSideElseTheWholeLabel) {
  EXPECT_EQ(shortcutKeyCapText(KeyShortcut::hold(keycode::rightOption), DisplayLanguage::Japanese), "Alt");
  EXPECT_EQ(shortcutKeyCapText(KeyShortcut::hold(keycode::leftCommand), DisplayLanguage::English), "Super");
  EXPECT_EQ(shortcutKeyCapText(KeyShortcut::combo(keycode::leftControl, 0), DisplayLanguage::English),
            "Left Ctrl + A");
  EXPECT_EQ(shortcutKeyCapText(KeyShortcut::doubleTapOf(keycode::rightOption), DisplayLanguage::Japanese),
            "右Alt ×2");
}

// The two forms differ in spacing: keysTogether puts blanks around the plus sign, and the repaste
// label has none.
TEST(ShortcutLabels, FixedKeysUseTheSameNames) {
  EXPECT_EQ(keysTogether({keyname::ctrl, keyname::returnKey}), "Ctrl + Return");
  EXPECT_EQ(repasteKeysLabel(), "Ctrl+Super+V");
}

}  // namespace
}  // namespace koravo
