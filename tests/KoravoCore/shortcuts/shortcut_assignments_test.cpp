/*
 * Checks a set of shortcut assignments from validation to its stored JSON form. A default set
 * holds key 61 for push-to-talk and double-taps key 61 for hands-free, with the launch and search
 * actions unset; most tests edit such a set. Validation returns either nothing or the one message
 * of the first rule that fails, so the order of rules is part of what is tested. Decoding checks
 * only the format, and a caller has to validate the decoded set as a separate step.
 */
#include "KoravoCore/shortcuts/shortcut_assignments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {
namespace {

namespace msg = shortcut_messages;
using Kind = KeyShortcut::Kind;

// One edit applied to a default set, with the message it must produce. An empty message means that
// the set is accepted.
struct ValidationCase {
  const char* name;
  std::function<void(ShortcutAssignments&)> edit;
  std::optional<std::string> message;
};

// Builds the expected Japanese overlap message. The action that comes first in action order goes
// first, and the labels are the display names such as 右Alt, not the stored ones such as ⌥R.
std::string conflict(const char* a, const char* labelA, const char* b, const char* labelB) {
  return std::string("「") + a + "」の " + labelA + " と「" + b + "」の " + labelB +
         " が重なっています。どちらかのキーを変更してください。";
}

// Checks that each entry's own rules run before entries are compared in pairs. A combo's regular
// key may go up to 127, so 128 is refused, as are Return, Tab, Delete, Esc and modifier codes. A
// chord must start on the key that push-to-talk holds and add a different modifier. Holds and
// double taps must carry 0 as their regular key.
TEST(ShortcutValidation, RulesInOrderWithTheirExactMessages) {
  const ValidationCase cases[] = {
      {"defaults", [](auto&) {}, std::nullopt},
      {"pttChord", [](auto& a) { a.pushToTalk = KeyShortcut::chord(61, 56); }, std::string(msg::chordOnlyForLaunch)},
      {"hfChordBeforeKindRule",
       [](auto& a) {
         // Both entries are wrong here: push-to-talk may not be a double tap and hands-free may
         // not be a chord. The chord message wins although push-to-talk is the earlier action, so
         // the chord rule covers both entries before either gesture kind is judged.
         a.pushToTalk = KeyShortcut::doubleTapOf(61);
         a.handsFree = KeyShortcut::chord(61, 56);
       },
       std::string(msg::chordOnlyForLaunch)},
      {"pttDoubleTap", [](auto& a) { a.pushToTalk = KeyShortcut::doubleTapOf(58); }, std::string(msg::wrongGestureKind)},
      {"hfHold", [](auto& a) { a.handsFree = KeyShortcut::hold(58); }, std::string(msg::wrongGestureKind)},
      {"comboForBoth",
       [](auto& a) {
         // Sharing the modifier 59 is no overlap, because the regular keys 40 and 38 differ.
         a.pushToTalk = KeyShortcut::combo(59, 40);
         a.handsFree = KeyShortcut::combo(59, 38);
       },
       std::nullopt},
      {"capsLockIsNoModifier", [](auto& a) { a.appLaunch = KeyShortcut::hold(57); }, std::string(msg::unsupportedModifier)},
      {"regularKeyAsModifier", [](auto& a) { a.webSearch = KeyShortcut::combo(0, 40); }, std::string(msg::unsupportedModifier)},
      {"comboOnShiftWithRightShift", [](auto& a) { a.appLaunch = KeyShortcut::combo(56, 60); }, std::string(msg::keyNotAllowed)},
      {"comboAbove127", [](auto& a) { a.appLaunch = KeyShortcut::combo(58, 128); }, std::string(msg::keyNotAllowed)},
      {"combo127", [](auto& a) { a.appLaunch = KeyShortcut::combo(58, 127); }, std::nullopt},
      {"comboReturn", [](auto& a) { a.appLaunch = KeyShortcut::combo(58, 36); }, std::string(msg::keyNotAllowed)},
      {"comboTab", [](auto& a) { a.appLaunch = KeyShortcut::combo(58, 48); }, std::string(msg::keyNotAllowed)},
      {"comboDelete", [](auto& a) { a.appLaunch = KeyShortcut::combo(58, 51); }, std::string(msg::keyNotAllowed)},
      {"comboEsc", [](auto& a) { a.appLaunch = KeyShortcut::combo(58, 53); }, std::string(msg::keyNotAllowed)},
      {"leftCommandC", [](auto& a) { a.webSearch = KeyShortcut::combo(55, 8); }, std::string(msg::reservedEditingKey)},
      {"rightCommandA", [](auto& a) { a.webSearch = KeyShortcut::combo(54, 0); }, std::string(msg::reservedEditingKey)},
      {"rightCommandW", [](auto& a) { a.webSearch = KeyShortcut::combo(54, 13); }, std::string(msg::reservedEditingKey)},
      {"commandK", [](auto& a) { a.webSearch = KeyShortcut::combo(54, 40); }, std::nullopt},
      {"controlC", [](auto& a) { a.webSearch = KeyShortcut::combo(59, 8); }, std::string(msg::reservedEditingKey)},
      {"chordWithShiftOnHoldKey", [](auto& a) { a.appLaunch = KeyShortcut::chord(61, 56); }, std::nullopt},
      {"chordSecondKeyNotModifier", [](auto& a) { a.appLaunch = KeyShortcut::chord(61, 40); }, std::string(msg::chordNeedsHoldKey)},
      {"chordSameKeyTwice", [](auto& a) { a.appLaunch = KeyShortcut::chord(61, 61); }, std::string(msg::chordNeedsHoldKey)},
      {"chordShiftSidesAreOneKey",
       [](auto& a) {
         // Push-to-talk moves to 56 so that the chord does start on the held key. What remains
         // wrong is the second key: 60 is the other Shift, and the two Shift keys count as one.
         a.pushToTalk = KeyShortcut::hold(56);
         a.handsFree = KeyShortcut::doubleTapOf(56);
         a.appLaunch = KeyShortcut::chord(56, 60);
       },
       std::string(msg::chordNeedsHoldKey)},
      {"chordNotOnHoldKey", [](auto& a) { a.appLaunch = KeyShortcut::chord(58, 56); }, std::string(msg::chordNeedsHoldKey)},
      {"chordWhenPttIsCombo",
       [](auto& a) {
         // The chord starts on 61, which is also the modifier of push-to-talk, but a combo holds
         // no key on its own, so there is nothing for the chord to build on. Hands-free moves to
         // 58 to keep its double tap off key 61.
         a.pushToTalk = KeyShortcut::combo(61, 40);
         a.handsFree = KeyShortcut::doubleTapOf(58);
         a.appLaunch = KeyShortcut::chord(61, 56);
       },
       std::string(msg::chordNeedsHoldKey)},
      {"holdWithRegularKey",
       [](auto& a) { a.linkLaunch = KeyShortcut{Kind::modifierHold, 58, 5, "⌥L"}; },
       std::string(msg::malformedShortcut)},
      {"doubleTapWithRegularKey",
       [](auto& a) { a.handsFree = KeyShortcut{Kind::doubleTap, 61, 1, "⌥R ×2"}; },
       std::string(msg::malformedShortcut)},
      {"entryRulesBeforeConflicts",
       [](auto& a) {
         // This hold on 61 overlaps with push-to-talk, yet the reserved key of the later web
         // search entry is reported, because pairs are compared only after every entry has passed
         // its own rules.
         a.appLaunch = KeyShortcut::hold(61);
         a.webSearch = KeyShortcut::combo(55, 8);
       },
       std::string(msg::reservedEditingKey)},
      {"twoHoldsOnOneKey", [](auto& a) { a.linkLaunch = KeyShortcut::hold(61); },
       conflict("音声入力", "右Alt", "リンク呼び出し", "右Alt")},
      {"firstFailingPairWins",
       [](auto& a) {
         // Three actions now hold 61, which makes three overlapping pairs. The pair reported is
         // push-to-talk with link launch, the first in action order.
         a.linkLaunch = KeyShortcut::hold(61);
         a.webSearch = KeyShortcut::hold(61);
       },
       conflict("音声入力", "右Alt", "リンク呼び出し", "右Alt")},
      {"twoDoubleTaps", [](auto& a) { a.appLaunch = KeyShortcut::doubleTapOf(61); },
       conflict("ハンズフリー", "右Alt ×2", "アプリ操作", "右Alt ×2")},
      {"holdAndDoubleTapOnLaunchKeys",
       [](auto& a) {
         // A hold and a double tap may share one key, as the two defaults already do on 61.
         a.appLaunch = KeyShortcut::hold(58);
         a.linkLaunch = KeyShortcut::doubleTapOf(58);
       },
       std::nullopt},
      {"chordsWithBothShiftKeys",
       [](auto& a) {
         // The second keys are 56 and 60, but either Shift satisfies a chord, so the two chords
         // cannot be told apart. Both also show the same label without a side.
         a.appLaunch = KeyShortcut::chord(61, 56);
         a.linkLaunch = KeyShortcut::chord(61, 60);
       },
       conflict("アプリ操作", "右Alt + Shift", "リンク呼び出し", "右Alt + Shift")},
      {"chordsWithDifferentSecondKeys",
       [](auto& a) {
         // All three chords start on the held key 61 and are told apart by their second keys 56,
         // 55 and 62.
         a.appLaunch = KeyShortcut::chord(61, 56);
         a.linkLaunch = KeyShortcut::chord(61, 55);
         a.webSearch = KeyShortcut::chord(61, 62);
       },
       std::nullopt},
      {"chordThenDoubleTap",
       [](auto& a) {
         // Moving hands-free to 58 frees the double tap of 61 for link launch. That double tap can
         // then share key 61 with both the hold and the chord.
         a.handsFree = KeyShortcut::doubleTapOf(58);
         a.appLaunch = KeyShortcut::chord(61, 56);
         a.linkLaunch = KeyShortcut::doubleTapOf(61);
       },
       std::nullopt},
      {"combosWithSameKey",
       [](auto& a) {
         a.pushToTalk = KeyShortcut::combo(59, 40);
         a.handsFree = KeyShortcut::combo(59, 40);
       },
       conflict("音声入力", "左Ctrl + K", "ハンズフリー", "左Ctrl + K")},
      {"comboAndDoubleTapOnOneKey",
       [](auto& a) {
         // Hands-free keeps its default double tap on 61, which overlaps with a combo that uses 61
         // as its modifier.
         a.pushToTalk = KeyShortcut::combo(61, 40);
       },
       conflict("音声入力", "右Alt + K", "ハンズフリー", "右Alt ×2")},
      {"holdThenChordOnLaterEntry",
       [](auto& a) {
         // The chord shares 61 with the push-to-talk hold without a conflict. The plain hold on
         // link launch does conflict, and the pair with push-to-talk is the one reported.
         a.appLaunch = KeyShortcut::chord(61, 56);
         a.linkLaunch = KeyShortcut::hold(61);
       },
       conflict("音声入力", "右Alt", "リンク呼び出し", "右Alt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new set for each case keeps one edit from leaking into the next.
    ShortcutAssignments a;
    c.edit(a);
    EXPECT_EQ(validateShortcutAssignments(a), c.message);
  }
}

// Tries every modifier with the seven reserved letters and two free ones. A combination is refused
// only when both its modifier and its letter are on the lists, so leftControl with c is refused
// while rightOption with c is accepted.
TEST(ShortcutValidation, EditingLettersAreReservedWithCtrlAndSuperOnly) {
  const std::vector<KeyCode> reserved = {keycode::a, keycode::z, keycode::x, keycode::c,
                                         keycode::v, keycode::q, keycode::w};
  const std::vector<KeyCode> editingModifiers = {keycode::rightCommand, keycode::leftCommand, keycode::leftControl,
                                                 keycode::rightControl};
  std::vector<KeyCode> letters = reserved;
  letters.insert(letters.end(), {40, 1});  // K and S are free with every modifier
  for (const KeyCode modifier : modifierKeyCodes) {
    for (const KeyCode letter : letters) {
      SCOPED_TRACE(testing::Message() << "modifier " << modifier << " key " << letter);
      ShortcutAssignments a;
      // Left Alt with B and N for dictation: no other rule refuses the combination under test.
      a.pushToTalk = KeyShortcut::combo(keycode::leftOption, 11);
      // Leaving the defaults in place would spoil the cases on key 61: a combo and a double tap on
      // one key overlap, so 61 with K would give a conflict message where no message is expected.
      a.handsFree = KeyShortcut::combo(keycode::leftOption, 45);
      a.webSearch = KeyShortcut::combo(modifier, letter);
      const bool refused = std::ranges::find(editingModifiers, modifier) != editingModifiers.end() &&
                           std::ranges::find(reserved, letter) != reserved.end();
      EXPECT_EQ(validateShortcutAssignments(a),
                refused ? std::optional<std::string>(msg::reservedEditingKey) : std::nullopt);
    }
  }
}

// Without a language argument the messages are Japanese, as the table test shows. In English the
// action titles, key names and the sentence around them must all switch together.
TEST(ShortcutValidation, ConflictMessageIsBuiltFromLocalizedPieces) {
  ShortcutAssignments a;
  a.linkLaunch = KeyShortcut::hold(61);
  EXPECT_EQ(validateShortcutAssignments(a, DisplayLanguage::English),
            "“Dictation” Right Alt and “Link launch” Right Alt overlap. Change one of the keys.");
  // With link launch unset, the reserved combo on web search is the only rule left to break.
  a.linkLaunch.reset();
  a.webSearch = KeyShortcut::combo(55, 8);
  EXPECT_EQ(validateShortcutAssignments(a, DisplayLanguage::English),
            "This key is used for editing or quitting. Choose another combination");
}

// Members are written in action order without spaces, and unset actions are left out rather than
// written as null. Labels go in as plain UTF-8, not as escapes.
TEST(ShortcutStoredForm, WritesCompactObjectInActionOrder) {
  ShortcutAssignments a;
  EXPECT_EQ(a.encodeStored(),
            R"({"pushToTalk":"modifierHold||61||0||⌥R","handsFree":"doubleTap||61||0||⌥R ×2"})");
  // Web search is set before app launch but is written after it, so the order of assignment has no
  // influence.
  a.webSearch = KeyShortcut::combo(54, 40);
  a.appLaunch = KeyShortcut::chord(61, 56);
  EXPECT_EQ(a.encodeStored(),
            R"({"pushToTalk":"modifierHold||61||0||⌥R","handsFree":"doubleTap||61||0||⌥R ×2",)"
            R"("appLaunch":"modifierChord||61||56||⌥R + ⇧","webSearch":"keyCombo||54||40||⌘R K"})");
  const auto back = ShortcutAssignments::decodeStored(*a.encodeStored());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, a);
}

// The byte 0xFF cannot occur in UTF-8, and JSON text has to be valid Unicode. Encoding the whole
// set gives no value rather than a damaged string.
TEST(ShortcutStoredForm, LabelThatIsNotUtf8CannotBeEncoded) {
  ShortcutAssignments a;
  a.appLaunch = KeyShortcut::hold(58);
  a.appLaunch->label = "\xff";
  EXPECT_EQ(a.encodeStored(), std::nullopt);
}

// Push-to-talk and hands-free must both be present as parsable strings, in either order. For an
// optional action, null means the same as leaving it out. An optional action with the wrong type
// or an unparsable string makes the whole set unreadable; the entry is not just dropped. Unknown
// members are ignored.
TEST(ShortcutStoredForm, ReadingRules) {
  const std::string ptt = R"("pushToTalk":"modifierHold||61||0||⌥R")";
  const std::string hf = R"("handsFree":"doubleTap||61||0||⌥R ×2")";
  const struct {
    const char* name;
    std::string data;
    bool readable;
    std::optional<KeyShortcut> appLaunch;
  } cases[] = {
      {"requiredOnly", "{" + ptt + "," + hf + "}", true, std::nullopt},
      {"nullOptional", "{" + ptt + "," + hf + R"(,"appLaunch":null})", true, std::nullopt},
      {"setOptional", "{" + hf + "," + ptt + R"(,"appLaunch":"doubleTap||58||0||⌥L ×2"})", true,
       KeyShortcut::doubleTapOf(58)},
      {"unknownMembersIgnored", "{" + ptt + "," + hf + R"(,"agent":5})", true, std::nullopt},
      {"missingRequired", "{" + ptt + "}", false, std::nullopt},
      {"nullRequired", "{" + ptt + R"(,"handsFree":null})", false, std::nullopt},
      {"requiredNotString", "{" + ptt + R"(,"handsFree":61})", false, std::nullopt},
      {"optionalNotString", "{" + ptt + "," + hf + R"(,"linkLaunch":true})", false, std::nullopt},
      {"optionalUnparsable", "{" + ptt + "," + hf + R"(,"webSearch":"hold||61||0||x"})", false, std::nullopt},
      {"requiredUnparsable", R"({"pushToTalk":"modifierHold||61||0",)" + hf + "}", false, std::nullopt},
      {"array", "[" + std::string(R"("modifierHold||61||0||⌥R")") + "]", false, std::nullopt},
      {"notJson", "modifierHold||61||0||⌥R", false, std::nullopt},
      {"empty", "", false, std::nullopt},
      {"truncated", "{" + ptt + ",", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = ShortcutAssignments::decodeStored(c.data);
    ASSERT_EQ(decoded.has_value(), c.readable);
    // An unreadable case has no fields to compare, so only readable ones go on to the checks
    // below.
    if (!decoded) continue;
    EXPECT_EQ(decoded->pushToTalk, KeyShortcut::hold(61));
    EXPECT_EQ(decoded->handsFree, KeyShortcut::doubleTapOf(61));
    EXPECT_EQ(decoded->appLaunch, c.appLaunch);
  }
}

TEST(ShortcutStoredForm, DecodingDoesNotValidate) {
  // Validation is the loader's second step; the format itself accepts a double-tap push-to-talk.
  const auto decoded = ShortcutAssignments::decodeStored(
      R"({"pushToTalk":"doubleTap||61||0||⌥R ×2","handsFree":"doubleTap||58||0||⌥L ×2"})");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->pushToTalk.kind, Kind::doubleTap);
  // The decoded set reaches the validator unchanged. Its hands-free double tap is allowed, so the
  // message comes from the push-to-talk entry.
  EXPECT_EQ(validateShortcutAssignments(*decoded), std::string(msg::wrongGestureKind));
}

// The raw values are also the member names in the stored JSON, so changing one would make sets
// that are already stored unreadable or lose an entry. The titles are the names quoted in overlap
// messages.
TEST(ShortcutAction, TitlesAndRawValues) {
  const struct {
    ShortcutAction action;
    const char* raw;
    const char* title;
  } cases[] = {
      {ShortcutAction::pushToTalk, "pushToTalk", "音声入力"},
      {ShortcutAction::handsFree, "handsFree", "ハンズフリー"},
      {ShortcutAction::appLaunch, "appLaunch", "アプリ操作"},
      {ShortcutAction::linkLaunch, "linkLaunch", "リンク呼び出し"},
      {ShortcutAction::webSearch, "webSearch", "Web検索"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(shortcutActionRawValue(c.action), c.raw);
    EXPECT_EQ(shortcutActionFromRawValue(c.raw), c.action);
    EXPECT_EQ(shortcutActionTitle(c.action), c.title);
    // The Japanese title is itself the key for looking up the English text, so a reworded title
    // needs a matching English entry.
    EXPECT_TRUE(hasEnglishText(c.title));
  }
}

}  // namespace
}  // namespace koravo
