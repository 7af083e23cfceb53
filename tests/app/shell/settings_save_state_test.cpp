// The retry of settings writes that failed, on virtual time: one retry waits at a time, after the wait
// the store asks for; a later failure's wait replaces it, and a write that lands leaves none.
#include "app/shell/settings_save_state.h"

#include "KoravoCore/support/atomic_file.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace koravo::test {
namespace {

using std::chrono::seconds;

constexpr int kBoundMs = 30'000;

// A settings folder that refuses every write while `full`.
struct Disk {
  std::atomic<bool> full{true};
  std::atomic<int> attempts{0};
};

TEST(SettingsSaveState, oneRetryWaitsAtATimeAfterTheWaitOfTheLastFailure) {
  TempDir dir("kvsss");
  auto store = DefaultsStore::forDomain("settings.save.state", dir / "config");
  auto disk = std::make_shared<Disk>();
  store->setFileWriter([disk](const std::filesystem::path& file, std::string_view bytes) {
    ++disk->attempts;
    return disk->full ? std::make_error_code(std::errc::no_space_on_device) : AtomicFile::write(file, bytes);
  });
  ManualScheduler scheduler;
  SettingsSaveState state(*store, scheduler);

  int changes = 0;
  // Written on this thread: what the store asks for is posted before it returns.
  const auto change = [&] { store->set("k", ++changes); };
  const auto retryDue = [&] {
    Duration due{};
    ASSERT_TRUE(scheduler.nextDue(due)) << "no retry waits";
    // Asked before the retry's write can start, so it hears of that write; the store asks for the next
    // retry before it tells.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    store->whenWrittenAgain([ended](bool, std::uint64_t) { *ended = true; });
    scheduler.advance(due);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended->load(); }, kBoundMs)) << "the retry wrote nothing";
  };

  struct Step {
    const char* name;
    std::function<void()> act;
    bool full;
    // The retry that then waits, if any.
    std::optional<Duration> retryIn;
    int attempts;
  };
  const Step steps[] = {
      {"a change fails", change, true, seconds(1), 1},
      {"the next change fails too", change, true, seconds(2), 2},
      {"the retry fails", retryDue, true, seconds(4), 3},
      {"a change fails while a retry waits", change, true, seconds(8), 4},
      {"the retry fails at the longest wait", retryDue, true, seconds(8), 5},
      {"room again, and the retry lands", retryDue, false, std::nullopt, 6},
      {"a change fails once more", change, true, seconds(1), 7},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    disk->full = step.full;
    step.act();
    if (::testing::Test::HasFatalFailure()) return;
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduler.pendingCount(), step.retryIn ? 1u : 0u);
    Duration due{};
    if (step.retryIn && scheduler.nextDue(due)) {
      EXPECT_EQ(due, *step.retryIn);
    }
    EXPECT_EQ(state.unsaved(), step.retryIn.has_value());
    EXPECT_EQ(disk->attempts, step.attempts);
  }
}

}  // namespace
}  // namespace koravo::test
