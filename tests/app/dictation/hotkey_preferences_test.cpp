/*
 * Exercises loading, saving and announcing shortcut assignments on top of a defaults store in a
 * temporary folder. A test builds a HotkeyPreferences over the store, calls save() or a flag
 * setter, and compares the object's own assignments, the value left in the store and the signals
 * counted by a spy. A refusal comes back at once as the return value of save(), while a failed
 * write arrives later as a signal, so that test has to pump events and steer the store's writer
 * through a gate.
 */
#include "app/dictation/hotkey_preferences.h"

#include "KoravoCore/log/debug_log.h"
#include "tests/support/event_pump.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/returns_within.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace msg = shortcut_messages;

class HotkeyPreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    previousLogFolder = DebugLog::shared().folder();
    // The debug log is shared by the whole process, so its folder is remembered first and
    // TearDown() puts it back.
    DebugLog::shared().setFolder(dir.path() / "logs");
    store = DefaultsStore::forDomain("hotkeys.test", dir.path() / "config");
    ASSERT_NE(store, nullptr);
  }
  void TearDown() override { DebugLog::shared().setFolder(previousLogFolder); }

  void storeBytes(const std::string& bytes) { ASSERT_TRUE(store->set(hotkeysDefaultsKey, DefaultsValue::data(bytes))); }
  std::optional<DefaultsValue> stored() const { return store->object(hotkeysDefaultsKey); }

  // Declared before store, so it is destroyed after the fixture has let go of the store that
  // writes inside it.
  test::TempDir dir;
  fs::path previousLogFolder;
  std::shared_ptr<DefaultsStore> store;
};

TEST_F(HotkeyPreferencesTest, LoadingFallsBackToDefaultsWithoutTouchingTheStore) {
  const std::string hf = R"("handsFree":"doubleTap||61||0||⌥R ×2")";
  const struct {
    const char* name;
    std::optional<DefaultsValue> value;
    bool usesStored;
  } cases[] = {
      {"nothingStored", std::nullopt, false},
      {"nullAppLaunch",
       DefaultsValue::data(R"({"pushToTalk":"modifierHold||58||0||⌥L",)" + hf + R"(,"appLaunch":null})"), true},
      {"doubleTapPushToTalk",
       DefaultsValue::data(R"({"pushToTalk":"doubleTap||58||0||⌥L ×2",)" + hf + "}"), false},
      {"undecodable", DefaultsValue::data("{not json"), false},
      {"storedAsString", DefaultsValue(R"({"pushToTalk":"modifierHold||58||0||⌥L",)" + hf + "}"), false},
  };
  // A double tap for push-to-talk voids the whole set, and so does valid JSON that was stored as a
  // string instead of data. A null appLaunch merely leaves that action without a key, so the hold
  // on key 58 in that row is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value) {
      ASSERT_TRUE(store->set(hotkeysDefaultsKey, *c.value));
    } else {
      store->remove(hotkeysDefaultsKey);
    }
    HotkeyPreferences prefs(*store);
    ShortcutAssignments expected;
    if (c.usesStored) expected.pushToTalk = KeyShortcut::hold(58);
    EXPECT_EQ(prefs.assignments(), expected);
    EXPECT_FALSE(prefs.assignments().appLaunch.has_value());
    // Falling back must not repair the store: even undecodable bytes stay exactly as they were
    // found.
    EXPECT_EQ(stored(), c.value);
    EXPECT_FALSE(prefs.isBusy());
    EXPECT_FALSE(prefs.isRecordingShortcut());
  }
}

TEST_F(HotkeyPreferencesTest, AStoredLaunchShortcutOnAnEditingKeyIsDroppedAloneAtLoad) {
  // Ctrl+C and Ctrl+V were accepted before; the rest of such a set survives the load.
  const std::string stored = R"({"pushToTalk":"modifierHold||58||0||⌥L","handsFree":"doubleTap||61||0||⌥R ×2",)"
                             R"("webSearch":"keyCombo||62||8||⌃R C","linkLaunch":"keyCombo||62||37||⌃R L"})";
  storeBytes(stored);
  HotkeyPreferences prefs(*store);
  // Key 8 with modifier 62 is an editing combination, so webSearch comes back empty, while key 37
  // with the same modifier is kept.
  EXPECT_EQ(prefs.assignments().pushToTalk, KeyShortcut::hold(58));
  EXPECT_FALSE(prefs.assignments().webSearch.has_value());
  ASSERT_TRUE(prefs.assignments().linkLaunch.has_value());
  EXPECT_EQ(prefs.assignments().linkLaunch->regularKeyCode, 37);
  // The dropped entry is still in the stored bytes, because loading filters only the copy in
  // memory.
  EXPECT_EQ(this->stored(), DefaultsValue::data(stored));
}

TEST_F(HotkeyPreferencesTest, SaveStoresThenPublishes) {
  HotkeyPreferences prefs(*store);
  ShortcutAssignments edited;
  edited.appLaunch = KeyShortcut::chord(61, 56);
  bool storedWhenPublished = false;
  // Connected without a receiver object, the lambda runs inside the emit, so it records what the
  // store held at the moment of publishing and not after save() returned.
  QObject::connect(&prefs, &HotkeyPreferences::assignmentsChanged, [&] {
    storedWhenPublished = stored() == DefaultsValue::data(*edited.encodeStored());
  });
  QSignalSpy spy(&prefs, &HotkeyPreferences::assignmentsChanged);

  EXPECT_EQ(prefs.save(edited), std::nullopt);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(storedWhenPublished);
  EXPECT_EQ(prefs.assignments(), edited);
  // What was stored loads back the same.
  EXPECT_EQ(HotkeyPreferences(*store).assignments(), edited);
}

TEST_F(HotkeyPreferencesTest, RefusedSavesChangeNothing) {
  storeBytes(*ShortcutAssignments{}.encodeStored());
  HotkeyPreferences prefs(*store);
  QSignalSpy spy(&prefs, &HotkeyPreferences::assignmentsChanged);
  const auto before = stored();

  ShortcutAssignments valid;
  valid.webSearch = KeyShortcut::combo(54, 40);
  // The set is valid in itself, so the refusal can only come from the busy flag, which is then
  // cleared to keep it from hiding the next two reasons.
  prefs.setBusy(true);
  EXPECT_EQ(prefs.save(valid), std::string(msg::busy));
  prefs.setBusy(false);

  ShortcutAssignments reserved;
  reserved.webSearch = KeyShortcut::combo(55, 8);
  EXPECT_EQ(prefs.save(reserved), std::string(msg::reservedEditingKey));

  ShortcutAssignments notUtf8;
  notUtf8.appLaunch = KeyShortcut::hold(58);
  // A lone 0xff byte is never valid UTF-8, so this set cannot be encoded for storage.
  notUtf8.appLaunch->label = "\xff";
  EXPECT_EQ(prefs.save(notUtf8), std::string(msg::cannotSave));

  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(prefs.assignments(), ShortcutAssignments{});
  EXPECT_EQ(stored(), before);
}

// The store writes on its own thread and writes a failed change again: what the user set stays in force
// and stored, and the shortcut rows hear of the failure afterwards, on the main thread. Only the latest
// save's answer counts; an answer that comes after the preferences are gone reaches nobody.
TEST_F(HotkeyPreferencesTest, AFailedWriteKeepsTheNewKeysAndIsToldAfterTheSave) {
  test::GatedFileWriter gate;
  store->setFileWriter(gate.writer());
  // With the gate closed a write waits until the test answers it, which lets save() be checked
  // while its write is still undecided.
  gate.close();
  HotkeyPreferences prefs(*store, [] { return DisplayLanguage::Japanese; });
  QSignalSpy published(&prefs, &HotkeyPreferences::assignmentsChanged);
  QSignalSpy failed(&prefs, &HotkeyPreferences::saveFailed);
  ShortcutAssignments edited;
  edited.linkLaunch = KeyShortcut::doubleTapOf(58);

  EXPECT_EQ(prefs.save(edited), std::nullopt);
  EXPECT_EQ(published.count(), 1);
  ASSERT_TRUE(gate.awaitWrite(test::kHangBound));
  ASSERT_TRUE(gate.fail());
  ASSERT_TRUE(test::pumpUntil([&] { return failed.count() > 0; }, test::kHangBound));
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(failed[0][0].toString().toStdString(), std::string(msg::cannotSave));
  EXPECT_EQ(prefs.assignments(), edited);
  EXPECT_EQ(stored(), DefaultsValue::data(*edited.encodeStored()));

  // Two saves whose one write fails: told once, for the latest. (Keys the same as those held are no
  // change and start no write.)
  ShortcutAssignments later = edited;
  later.webSearch = KeyShortcut::combo(54, 40);
  ShortcutAssignments latest = later;
  latest.webSearch = KeyShortcut::combo(54, 41);
  EXPECT_EQ(prefs.save(later), std::nullopt);
  // Waiting for the first write before saving again makes sure that the second save arrives while
  // the first is in flight.
  ASSERT_TRUE(gate.awaitWrite(test::kHangBound));
  EXPECT_EQ(prefs.save(latest), std::nullopt);
  ASSERT_TRUE(gate.fail());
  ASSERT_TRUE(gate.awaitWrite(test::kHangBound));
  ASSERT_TRUE(gate.fail());
  ASSERT_TRUE(test::pumpUntil([&] { return failed.count() > 1; }, test::kHangBound));
  // The predicate never holds, so this just pumps for 20 ms and gives a surplus signal time to
  // show. The count is 2: one from the first part, one for the pair of saves.
  test::pumpUntil([] { return false; }, 20ms);
  EXPECT_EQ(failed.count(), 2);

  // A save whose write lands says nothing.
  gate.open();
  EXPECT_EQ(prefs.save(edited), std::nullopt);
  test::pumpUntil([] { return false; }, 20ms);
  EXPECT_EQ(failed.count(), 2);
  EXPECT_EQ(HotkeyPreferences(*store).assignments(), edited);

  gate.close();
  {
    HotkeyPreferences gone(*store);
    // This object is destroyed while its write is still held at the gate, so the failure below has
    // no receiver left to tell.
    EXPECT_EQ(gone.save(later), std::nullopt);
  }
  ASSERT_TRUE(gate.awaitWrite(test::kHangBound));
  ASSERT_TRUE(gate.fail());
  test::pumpUntil([] { return false; }, 20ms);
  gate.open();
  // The gate is local but the store belongs to the fixture, so the writer has to be detached
  // before the gate goes out of scope.
  store->setFileWriter({});
}

TEST_F(HotkeyPreferencesTest, MessagesFollowTheDisplayLanguage) {
  HotkeyPreferences prefs(*store, [] { return DisplayLanguage::English; });
  prefs.setBusy(true);
  EXPECT_EQ(prefs.save(ShortcutAssignments{}), "Change this after voice processing has finished");
  prefs.setBusy(false);
  ShortcutAssignments clash;
  // A double tap on key 61 is already the default hands-free shortcut, so this clashes without
  // setting handsFree.
  clash.appLaunch = KeyShortcut::doubleTapOf(61);
  EXPECT_EQ(prefs.save(clash), "“Hands-free” Right Alt ×2 and “App launch” Right Alt ×2 overlap. Change one of the keys.");
}

TEST_F(HotkeyPreferencesTest, MessagesDefaultToTheLanguageOfThisRun) {
  const DisplayLanguage previous = currentDisplayLanguage();
  setCurrentDisplayLanguage(DisplayLanguage::English);
  HotkeyPreferences prefs(*store);
  prefs.setBusy(true);
  const auto message = prefs.save(ShortcutAssignments{});
  setCurrentDisplayLanguage(previous);
  EXPECT_EQ(message, "Change this after voice processing has finished");
}

TEST_F(HotkeyPreferencesTest, FlagsPublishOnlyRealChanges) {
  HotkeyPreferences prefs(*store);
  QSignalSpy busy(&prefs, &HotkeyPreferences::isBusyChanged);
  QSignalSpy recording(&prefs, &HotkeyPreferences::isRecordingShortcutChanged);
  prefs.setBusy(true);
  prefs.setBusy(true);
  prefs.setRecordingShortcut(true);
  prefs.setRecordingShortcut(false);
  // Busy is raised twice but changes once; recording goes up and down, which is two changes.
  EXPECT_EQ(busy.count(), 1);
  EXPECT_EQ(recording.count(), 2);
  EXPECT_TRUE(prefs.isBusy());
  EXPECT_FALSE(prefs.isRecordingShortcut());
}

}  // namespace
}  // namespace koravo
