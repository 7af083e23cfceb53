/*
 * Checks how raw key codes become labels, names and modifier flag bits, and how a KeyShortcut
 * built from those codes is labelled, written as a string, parsed back and compared. The KeyCodes
 * tests pin the lookups by number. The KeyShortcut tests build on the same codes through the hold,
 * combo, doubleTapOf and chord factories. The string form matters most here, because it must
 * survive a round trip while rejecting near misses.
 */
#include "KoravoCore/shortcuts/key_codes.h"
#include "KoravoCore/shortcuts/key_shortcut.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace koravo {
namespace {

// The two lookups are independent and neither one fails. Code 61 is "⌥R" as a modifier but "Key61"
// as a regular key, and code 0 is "Mod0" but "A". A code outside a table gets the prefix plus its
// decimal number, up to 65535.
TEST(KeyCodes, LabelsAndNamesFollowTheTablesWithNumberedFallbacks) {
  const struct {
    KeyCode code;
    std::string modifierLabel;
    std::string regularName;
  } cases[] = {
      {54, "⌘R", "Key54"}, {55, "⌘L", "Key55"}, {56, "⇧L", "Key56"}, {57, "Mod57", "Key57"},
      {58, "⌥L", "Key58"}, {59, "⌃L", "Key59"}, {60, "⇧R", "Key60"}, {61, "⌥R", "Key61"},
      {62, "⌃R", "Key62"}, {63, "fn", "Key63"}, {0, "Mod0", "A"},     {10, "Mod10", "Key10"},
      {22, "Mod22", "6"},  {30, "Mod30", "Key30"}, {36, "Mod36", "Return"}, {40, "Mod40", "K"},
      {49, "Mod49", "Space"}, {51, "Mod51", "Delete"}, {53, "Mod53", "Esc"}, {65535, "Mod65535", "Key65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(modifierKeyLabel(c.code), c.modifierLabel);
    EXPECT_EQ(regularKeyName(c.code), c.regularName);
  }
}

// An empty result means the code has no modifier bit to ask about, while false means the bit
// exists and is clear. Code 61 answers true for 0x40 and false for 0x20, and code 57 stays empty
// even with every flag set.
TEST(KeyCodes, FlagBitIsThreeValued) {
  const struct {
    KeyCode code;
    ModifierFlags flags;
    std::optional<bool> expected;
  } cases[] = {
      {61, 0x40, true},          {61, 0x20, false},      {62, 0x2000, true},   {63, 0x800000, true},
      {59, 0x01, true},          {54, 0x08, false},      {57, ~0ULL, std::nullopt},  // caps lock has no answer
      {0, ~0ULL, std::nullopt},  {64, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(modifierFlagBit(c.code, c.flags), c.expected);
    // Both functions must agree on which codes are modifiers, whatever the flags say.
    EXPECT_EQ(isModifierKeyCode(c.code), c.expected.has_value());
  }
}

// Codes 56 and 60 return the same list in the same order whichever one is asked for. Other
// modifiers stand only for themselves, so left and right remain distinct.
TEST(KeyCodes, OnlyShiftIsSideless) {
  EXPECT_EQ(equivalentModifierKeys(56), (std::vector<KeyCode>{56, 60}));
  EXPECT_EQ(equivalentModifierKeys(60), (std::vector<KeyCode>{56, 60}));
  EXPECT_EQ(equivalentModifierKeys(58), (std::vector<KeyCode>{58}));
  EXPECT_EQ(equivalentModifierKeys(61), (std::vector<KeyCode>{61}));
}

TEST(KeyCodes, OnlyModifierHeldNeedsExactlyThatKey) {
  EXPECT_TRUE(onlyModifierHeld(55, 0x08));
  EXPECT_FALSE(onlyModifierHeld(55, 0x08 | 0x02));  // Shift held too
  EXPECT_FALSE(onlyModifierHeld(55, 0x10));          // the other Command key
  EXPECT_FALSE(onlyModifierHeld(55, 0));
  // Bits that belong to no modifier key do not count as held modifiers.
  EXPECT_TRUE(onlyModifierHeld(61, 0x40 | 0x100000 | 0x100));
}

TEST(KeyShortcut, RecorderLabels) {
  EXPECT_EQ(KeyShortcut::hold(61).label, "⌥R");
  EXPECT_EQ(KeyShortcut::combo(54, 40).label, "⌘R K");
  EXPECT_EQ(KeyShortcut::combo(59, 30).label, "⌃L Key30");
  EXPECT_EQ(KeyShortcut::doubleTapOf(61).label, "⌥R ×2");
  // A chord drops the side of Shift, so 56 and 60 give one label, while 55 as the second key keeps
  // its "L".
  EXPECT_EQ(KeyShortcut::chord(61, 56).label, "⌥R + ⇧");
  EXPECT_EQ(KeyShortcut::chord(61, 60).label, "⌥R + ⇧");
  EXPECT_EQ(KeyShortcut::chord(61, 55).label, "⌥R + ⌘L");
}

TEST(KeyShortcut, StringFormRoundTrips) {
  EXPECT_EQ(KeyShortcut::hold(61).rawValue(), "modifierHold||61||0||⌥R");
  // The last entry bypasses the factories to cover the largest code together with an empty label.
  for (const auto& shortcut : {KeyShortcut::hold(61), KeyShortcut::combo(54, 40), KeyShortcut::doubleTapOf(58),
                               KeyShortcut::chord(61, 60), KeyShortcut{KeyShortcut::Kind::keyCombo, 65535, 0, ""}}) {
    SCOPED_TRACE(shortcut.rawValue());
    const auto back = KeyShortcut::fromRawValue(shortcut.rawValue());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind, shortcut.kind);
    EXPECT_EQ(back->modifierKeyCode, shortcut.modifierKeyCode);
    EXPECT_EQ(back->regularKeyCode, shortcut.regularKeyCode);
    EXPECT_EQ(back->label, shortcut.label);
  }
}

// Four pieces separated by "||" are required. Numbers may carry a plus sign or leading zeros, but
// blanks, a minus sign, stray letters and an empty number are refused. A number too large for the
// range fails instead of wrapping round.
TEST(KeyShortcut, ParsingAcceptsOnlyTheExactForm) {
  const struct {
    const char* raw;
    bool parses;
  } cases[] = {
      {"modifierHold||61||0||⌥R", true},
      {"doubleTap||+61||+0||⌥R ×2", true},  // a leading plus is accepted
      {"keyCombo||054||040||x", true},
      {"modifierHold||61||0||", true},      // an empty label is still a label
      {"modifierHold||61||0", false},        // three pieces
      {"modifierHold||61||0||a||b", false},  // a label holding the separator cannot be read back
      {"ModifierHold||61||0||⌥R", false},    // kind words are case-sensitive
      {"hold||61||0||⌥R", false},
      {"modifierHold||65536||0||⌥R", false},  // above 65535
      {"modifierHold||61||99999999999999999999||⌥R", false},
      {"modifierHold||-1||0||⌥R", false},
      {"modifierHold||||0||⌥R", false},
      {"modifierHold||+||0||⌥R", false},
      {"modifierHold|| 61||0||⌥R", false},
      {"modifierHold||6a||0||⌥R", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(KeyShortcut::fromRawValue(c.raw).has_value(), c.parses);
  }
}

TEST(KeyShortcut, EqualityIncludesTheLabel) {
  auto relabelled = KeyShortcut::hold(61);
  relabelled.label = "Right Option";
  EXPECT_FALSE(relabelled == KeyShortcut::hold(61));
  // "+61" is read as the number 61, so the sign leaves no trace and the values compare equal.
  EXPECT_TRUE(KeyShortcut::hold(61) == *KeyShortcut::fromRawValue("modifierHold||+61||0||⌥R"));
}

}  // namespace
}  // namespace koravo
