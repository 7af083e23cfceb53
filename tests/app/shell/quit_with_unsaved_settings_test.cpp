// A quit with settings changes not on disk makes ready what it will say before its write begins, since
// that write may never end: the watchdog's words and the mark for the next start come first. The mark
// goes once the write lands; when it fails the log names the folder and what was unsaved, and the
// desktop's notifications say so. The next start says it once, in the display language.
#include "app/shell/settings_save_state.h"
#include "app/shell/unsaved_quit_mark.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/support/atomic_file.h"
#include "platform/fake/fake_desktop_notifier.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/returns_within.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using Notification = fake::FakeDesktopNotifier::Notification;

// Runs a real store in a temporary folder behind a writer that can refuse. Handed-over words and
// started writes go into one event list, so a test can check their order against each other.
class QuitWithUnsavedSettings : public testing::Test {
 protected:
  void SetUp() override {
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
    // The counter gives each fixture a domain of its own (quit.unsaved1, quit.unsaved2, ...), so
    // no test names the store of another.
    store = DefaultsStore::forDomain("quit.unsaved" + std::to_string(++domains), dir.path() / "config");
    store->setFileWriter([this](const fs::path& file, std::string_view bytes) -> std::error_code {
      // Noted before the outcome is decided, so a refused write is recorded too, with what was
      // ready at the moment it began. wordsReady() has released the mutex by the time note() takes
      // it; holding it across both would deadlock.
      note(std::string("write, ") + (fs::exists(stateFolder() / UnsavedQuitMark::kFileName) ? "marked" : "unmarked") +
           (wordsReady() ? ", words ready" : ""));
      // Refusing here leaves the file untouched, so the changes stay unsaved.
      if (!diskTakesIt) return std::make_error_code(std::errc::read_only_file_system);
      return AtomicFile::write(file, bytes);
    });
  }
  void TearDown() override {
    // The writer captures this fixture, and members such as events and mutex are destroyed before
    // store is. Clearing it keeps a late write from reaching them.
    store->setFileWriter({});
    // The display language is shared by the whole process, and some tests here switch it to
    // English.
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }

  fs::path stateFolder() const { return dir.path() / "state"; }
  std::string folder() const { return (dir.path() / "config").string(); }

  SettingsSaveState::AtQuit atQuit() {
    // What the quit works with: the folder for the mark, the receiver of the forced end's words,
    // and the notifier. The receiver is called with an empty optional when the words no longer
    // apply.
    return {stateFolder(),
            [this](std::optional<ForcedQuitWords> given) {
              // note() locks the same mutex, which is not recursive, so it has to run before the
              // lock below.
              note(given ? "words" : "words taken back");
              std::lock_guard lock(mutex);
              words = std::move(given);
            },
            &notifier};
  }
  // Whether every change so far reached the disk, once the store has tried.
  std::optional<bool> savedOnceTried() {
    // Shared with the callback, because the store may answer after the wait here has given up. No
    // answer within the bound gives nullopt, which differs from false, a write that was refused.
    auto saved = std::make_shared<std::promise<bool>>();
    auto answer = saved->get_future();
    store->whenSaved([saved](bool ok) { saved->set_value(ok); });
    if (answer.wait_for(kHangBound) != std::future_status::ready) return std::nullopt;
    return answer.get();
  }
  // Two changes whose write the disk refused.
  void changeWhileTheDiskRefuses() {
    // The disk has to refuse before the first change, or the background write could land.
    diskTakesIt = false;
    store->setInBackground("playSounds", DefaultsValue(false));
    store->setInBackground("dictionary", DefaultsValue(std::string("[]")));
    // Waiting for the refusal makes it certain that both changes are unsaved before the caller
    // goes on.
    ASSERT_EQ(savedOnceTried(), std::optional(false));
  }
  void note(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  bool wordsReady() {
    std::lock_guard lock(mutex);
    return words.has_value();
  }
  std::vector<std::string> takeEvents() {
    std::lock_guard lock(mutex);
    // Empties the list as it reads it, so the next phase of a test sees only its own events.
    return std::exchange(events, {});
  }
  // Whether a line from the `from`th on holds `text`.
  bool logged(const std::string& text, std::size_t from = 0) const {
    const auto lines = log.lines();
    // The start is clamped to the number of lines: with 3 lines and a start of 5 the range is
    // empty, where an iterator past the end would be undefined behaviour.
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  static inline int domains = 0;
  TempDir dir{"kvquit"};
  DebugLogLines log{dir.path() / "logs"};
  ManualScheduler scheduler;
  std::shared_ptr<DefaultsStore> store;
  fake::FakeDesktopNotifier notifier;
  // Atomic because the test sets it while the store may be reading it from its writer thread.
  std::atomic<bool> diskTakesIt{true};
  std::mutex mutex;
  std::vector<std::string> events;
  std::optional<ForcedQuitWords> words;
};

TEST_F(QuitWithUnsavedSettings, itsWordsAndTheMarkAreReadyBeforeTheWriteAndStayOnlyWhenItFails) {
  // The keys are expected in alphabetical order, although playSounds was changed first.
  const std::string unsaved = "（保存されていない項目: dictionary, playSounds）";
  const std::string failedLine =
      "[Settings] 設定の変更を保存できないまま終了しました。設定フォルダに書き込めません: " + folder() + unsaved;
  // The notification names the reason and the folder but not the unsaved keys, which only the log
  // line carries.
  const Notification told{"設定の変更を保存できませんでした",
                          "設定の変更を保存できないまま終了しました。設定フォルダに書き込めません: " + folder()};
  for (const bool lands : {false, true}) {
    SCOPED_TRACE(lands ? "the disk takes the quit's write" : "the disk refuses it");
    changeWhileTheDiskRefuses();
    SettingsSaveState state(*store, scheduler, atQuit());
    // Drops the events of the refused background writes. They ran with no mark and no words ready,
    // and would otherwise stand at the front of the list.
    takeEvents();
    // The notifier and the log live through both passes of the loop, so the checks below compare
    // with these starting counts.
    const std::size_t toldBefore = notifier.shown().size();
    const std::size_t linesBefore = log.lines().size();
    diskTakesIt = lands;

    const auto result = state.saveBeforeQuit(std::chrono::seconds(1));
    const auto seen = takeEvents();
    // The least possible is words, one write, words taken back. How many writes the quit makes is
    // left open, so each event between the first and the last is checked: with 4 events, those at
    // 1 and 2.
    ASSERT_GE(seen.size(), 3u) << testing::PrintToString(seen);
    EXPECT_EQ(seen.front(), "words");
    EXPECT_EQ(seen.back(), "words taken back");
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i], "write, marked, words ready") << i;

    if (lands) {
      // An empty result means there is nothing to tell the user, so neither the log nor the
      // notifier may have gained anything about the quit.
      EXPECT_EQ(result, std::nullopt);
      EXPECT_FALSE(fs::exists(stateFolder() / UnsavedQuitMark::kFileName));
      EXPECT_FALSE(logged("設定の変更を保存できないまま終了しました", linesBefore));
      EXPECT_EQ(notifier.shown().size(), toldBefore);
    } else {
      // The returned text is the same as the body of the notification.
      EXPECT_EQ(result, told.body);
      EXPECT_TRUE(logged(failedLine, linesBefore)) << testing::PrintToString(log.lines());
      ASSERT_EQ(notifier.shown().size(), toldBefore + 1);
      EXPECT_EQ(notifier.shown().back(), told);
      // Read back the way a next start would find it: the mark has to carry the folder and the
      // keys by itself.
      const auto mark = UnsavedQuitMark::take(stateFolder());
      ASSERT_TRUE(mark.has_value());
      EXPECT_EQ(mark->settingsFolder, dir.path() / "config");
      EXPECT_EQ(mark->unsavedKeys, (std::vector<std::string>{"dictionary", "playSounds"}));
    }
    // Holds for both outcomes: once the quit has its answer, a forced end must not repeat or
    // contradict it.
    EXPECT_FALSE(wordsReady()) << "the watchdog still holds them";
  }
}

// The words handed to the watchdog are the ones a forced end says, and each says what happened: a write
// that never ends does not finish, one that failed could not write; shown in the display language, logged
// in Japanese.
TEST_F(QuitWithUnsavedSettings, aHungWriteIsToldAsNotFinishingAndAFailedOneAsNotWritten) {
  struct Case {
    DisplayLanguage language;
    std::string summary;
    std::string hung;
    std::string failed;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "設定の変更を保存できませんでした",
       "設定の変更を保存できないまま終了しました。設定フォルダへの書き込みが終わりません: ",
       "設定の変更を保存できないまま終了しました。設定フォルダに書き込めません: "},
      {DisplayLanguage::English, "Settings changes could not be saved",
       "Quit with settings changes that could not be saved. The write to the settings folder does not finish: ",
       "Quit with settings changes that could not be saved. The settings folder cannot be written: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    setCurrentDisplayLanguage(c.language);
    changeWhileTheDiskRefuses();
    std::optional<ForcedQuitWords> handed;
    SettingsSaveState::AtQuit keep = atQuit();
    // Replaces the fixture's receiver with one that ignores the empty call. The quit ends by
    // taking its words back, which would otherwise erase the ones this test wants to look at.
    keep.prepareForcedEnd = [&](std::optional<ForcedQuitWords> given) {
      if (given) handed = std::move(given);
    };
    SettingsSaveState state(*store, scheduler, keep);
    const std::size_t before = notifier.shown().size();
    // Even with no time to wait, the answer tells of a refused write. The text about a write that
    // does not finish appears only in the words handed over for a forced end.
    EXPECT_EQ(state.saveBeforeQuit(std::chrono::milliseconds(0)), c.failed + folder());
    ASSERT_EQ(notifier.shown().size(), before + 1);
    EXPECT_EQ(notifier.shown().back(), (Notification{c.summary, c.failed + folder()}));

    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(handed->logLine, "[Settings] 設定の変更を保存できないまま終了しました。設定フォルダへの書き込みが終わりません: " +
                                   folder() + "（保存されていない項目: dictionary, playSounds）");
    // Calling notify by hand plays the part of the watchdog's forced end. It adds a second
    // notification, after the one the quit itself showed.
    ASSERT_TRUE(handed->notify);
    handed->notify();
    ASSERT_EQ(notifier.shown().size(), before + 2);
    EXPECT_EQ(notifier.shown().back(), (Notification{c.summary, c.hung + folder()}));
  }
}

TEST_F(QuitWithUnsavedSettings, withEverythingOnDiskTheQuitPreparesNothing) {
  store->setInBackground("playSounds", DefaultsValue(true));
  ASSERT_EQ(savedOnceTried(), std::optional(true));
  SettingsSaveState state(*store, scheduler, atQuit());
  // Forgets the write that saved the change above, so an empty list below means the quit neither
  // handed over words nor wrote.
  takeEvents();
  EXPECT_EQ(state.saveBeforeQuit(std::chrono::seconds(1)), std::nullopt);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{});
  // Not even the folder for the mark is made when there is nothing to mark.
  EXPECT_FALSE(fs::exists(stateFolder()));
  EXPECT_TRUE(notifier.shown().empty());
}

// The next start says it once, naming the folder the quit could not write, in the display language; a
// mark that cannot be read names this run's settings folder.
TEST_F(QuitWithUnsavedSettings, theNextStartSaysItOnceInTheDisplayLanguage) {
  struct Case {
    const char* name;
    DisplayLanguage language;
    // Leaves the mark behind as an earlier run would have.
    std::function<void()> leave;
    std::string notice;
  };
  const Case cases[] = {
      {"Japanese", DisplayLanguage::Japanese,
       [&] { UnsavedQuitMark::write(stateFolder(), {"/media/share/.config", {"dictionary"}}); },
       "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: /media/share/.config"},
      {"English", DisplayLanguage::English,
       [&] { UnsavedQuitMark::write(stateFolder(), {"/media/share/.config", {"dictionary"}}); },
       "Settings changes made before the last quit were not saved. The settings folder could not be written: "
       "/media/share/.config"},
      {"a damaged mark", DisplayLanguage::Japanese,
       [&] {
         fs::create_directories(stateFolder());
         // The temporary stream closes at the end of this statement, so the broken content is in
         // the file before the mark is read.
         std::ofstream(stateFolder() / UnsavedQuitMark::kFileName) << "{";
       },
       "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: " + folder()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    c.leave();
    {
      SettingsSaveState state(*store, scheduler, atQuit());
      EXPECT_EQ(state.lastQuitNotice(), std::nullopt) << "said only once start-up reads the mark";
      QSignalSpy changed(&state, &SettingsSaveState::changed);
      state.takeLastQuitMark();
      EXPECT_EQ(state.lastQuitNotice(), c.notice);
      // One signal for the notice appearing, so whatever displays it knows to read it again.
      EXPECT_EQ(changed.count(), 1);
      EXPECT_FALSE(fs::exists(stateFolder() / UnsavedQuitMark::kFileName));
    }
    // Stands for the start after next, on the same state folder. Since reading the mark removed
    // its file, this one finds nothing to say.
    SettingsSaveState later(*store, scheduler, atQuit());
    later.takeLastQuitMark();
    EXPECT_EQ(later.lastQuitNotice(), std::nullopt) << "the start after says nothing";
  }
}

}  // namespace
}  // namespace koravo::test
