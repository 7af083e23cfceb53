// Every setting a main-thread service changes is written by the settings store's writer thread: the
// caller returns while the write is still held at the disk, and the value reaches the file once it is let
// through.
#include "KoravoCore/agent/connector_types.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/settings/settings_values.h"
#include "KoravoCore/support/regular_file.h"
#include "app/agent/connector_registry.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/onboarding/onboarding_session.h"
#include "app/shell/display_language_settings.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/settings_tab_opener.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/returns_within.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;
namespace keys = settings_keys;

// A store in a private folder whose writes wait at a gate and say which thread made them.
struct GatedStore {
  explicit GatedStore(std::shared_ptr<DefaultsStore> opened) : store(std::move(opened)) {
    store->setFileWriter([this, write = gate.writer()](const std::filesystem::path& file, std::string_view bytes) {
      {
        std::lock_guard lock(mutex);
        writers.push_back(std::this_thread::get_id());
      }
      return write(file, bytes);
    });
  }
  // The store may outlive this (others hold it): it writes as usual from here on.
  ~GatedStore() {
    gate.open();
    store->setFileWriter({});
  }

  // Whether every change so far has been answered within the bound, and how.
  std::optional<bool> saved(std::chrono::milliseconds bound = kHangBound) {
    struct Answer {
      std::mutex mutex;
      std::condition_variable told;
      std::optional<bool> saved;
    };
    auto answer = std::make_shared<Answer>();
    store->whenSaved([answer](bool saved) {
      std::lock_guard lock(answer->mutex);
      answer->saved = saved;
      answer->told.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->told.wait_for(lock, bound, [&] { return answer->saved.has_value(); });
    return answer->saved;
  }
  // The member under `key` in the file on disk, if any.
  std::optional<DefaultsValue> onDisk(std::string_view key) const {
    const FileContents file = readRegularFile(store->filePath(), DefaultsStore::kMaxFileBytes);
    if (!file.ok()) return std::nullopt;
    const auto json = nlohmann::json::parse(file.bytes);
    const auto member = json.find(std::string(key));
    if (member == json.end()) return std::nullopt;
    return DefaultsValue::fromJson(*member);
  }
  void forgetWriters() {
    std::lock_guard lock(mutex);
    writers.clear();
  }
  bool writtenOn(std::thread::id thread) {
    std::lock_guard lock(mutex);
    return std::find(writers.begin(), writers.end(), thread) != writers.end();
  }

  std::shared_ptr<DefaultsStore> store;
  GatedFileWriter gate;
  std::mutex mutex;
  std::vector<std::thread::id> writers;
};

struct Case {
  const char* name;
  // Makes the change through the caller, on this (the main) thread.
  std::function<void(DefaultsStore&)> change;
  std::string key;
  // What the file holds under the key afterwards; none: the key is gone.
  std::optional<DefaultsValue> expected;
  // Stored, and on disk, before the change.
  std::map<std::string, DefaultsValue> stored = {};
};

ShortcutAssignments editedShortcuts() {
  ShortcutAssignments edited;
  edited.linkLaunch = KeyShortcut::doubleTapOf(58);
  return edited;
}

TEST(SettingsWrites, eachCallerReturnsBeforeTheDiskAndTheValueReachesTheFile) {
  TempDir dir("kvsw");
  ScopedEnv env;
  env.useHome(dir / "home");
  OnboardingProgress trial;
  trial.step = OnboardingStep::trial;
  const Case cases[] = {
      {"a tab chosen in the settings window or opened from elsewhere",
       [](DefaultsStore& store) { SettingsTabOpener(store, [] {}).open(SettingsTab::ai); },
       std::string(keys::selectedSettingsTab), DefaultsValue("ai")},
      {"saved hotkeys",
       [](DefaultsStore& store) { EXPECT_EQ(HotkeyPreferences(store).save(editedShortcuts()), std::nullopt); },
       std::string(hotkeysDefaultsKey), DefaultsValue::data(*editedShortcuts().encodeStored())},
      {"a step of the guide", [&](DefaultsStore& store) { OnboardingSession(store).setProgress(trial); },
       std::string(keys::onboardingStep), DefaultsValue(std::int64_t{2})},
      {"a connector chosen",
       [](DefaultsStore& store) { ConnectorRegistry(store, {}).select(ConnectorKind::code, "off"); },
       connectorChoiceKey(ConnectorKind::code), DefaultsValue("off")},
      {"a meeting account's browser profile",
       [](DefaultsStore& store) { setMeetingBrowserProfile(store, "Profile 1", "a1"); }, meetingBrowserProfileKey("a1"),
       DefaultsValue("Profile 1")},
      {"a meeting account's browser profile cleared",
       [](DefaultsStore& store) { setMeetingBrowserProfile(store, "", "a1"); },
       meetingBrowserProfileKey("a1"),
       std::nullopt,
       {{meetingBrowserProfileKey("a1"), DefaultsValue("Profile 1")}}},
      {"an unreadable dictionary kept aside as the settings are read",
       [](DefaultsStore& store) { readSettingsValues(store); },
       std::string(keys::dictionary) + ".unreadable",
       DefaultsValue::data("{not json"),
       {{std::string(keys::dictionary), DefaultsValue::data("{not json")}}},
  };
  int domain = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatedStore gated(DefaultsStore::forDomain("settings.writes" + std::to_string(++domain), dir / "config"));
    for (const auto& [key, value] : c.stored) ASSERT_TRUE(gated.store->set(key, value));
    const auto found = c.stored.find(c.key);
    const auto before = found == c.stored.end() ? std::nullopt : std::optional(found->second);
    gated.forgetWriters();
    gated.gate.close();

    HangGuard guard([&] { gated.gate.open(); });
    c.change(*gated.store);
    if (guard.finish()) {
      ADD_FAILURE() << "the call waited for the disk";
      continue;
    }
    ASSERT_TRUE(gated.gate.awaitWrite(kHangBound));
    EXPECT_EQ(gated.onDisk(c.key), before) << "nothing is on disk while the write waits";

    gated.gate.open();
    EXPECT_EQ(gated.saved(), std::optional(true));
    EXPECT_FALSE(gated.writtenOn(std::this_thread::get_id()));
    EXPECT_EQ(gated.onDisk(c.key), c.expected);
    EXPECT_EQ(gated.store->object(c.key), c.expected);
  }
}

// The display language's override lives in the bundle's own domain, in the user's defaults folder.
TEST(SettingsWrites, theDisplayLanguageIsWrittenOffTheCallersThreadAndReachesTheFile) {
  TempDir dir("kvswdl");
  ScopedEnv env;
  env.useHome(dir / "home");
  const std::string domain = "com.brenwick.koravovoice.dev.swtest";
  const auto access = DisplayLanguageSettings::overrideAccessFor(domain);
  GatedStore gated(DefaultsStore::forDomain(domain));
  const DefaultsValue english(DefaultsValue::Array{DefaultsValue("en")});
  for (const auto& [list, expected] :
       {std::pair{DisplayLanguageSettings::OverrideList{{"en"}}, std::optional(english)},
        std::pair{DisplayLanguageSettings::OverrideList{}, std::optional<DefaultsValue>()}}) {
    SCOPED_TRACE(expected ? "chosen" : "following the desktop");
    gated.gate.close();
    HangGuard guard([&] { gated.gate.open(); });
    access.write(list);
    ASSERT_FALSE(guard.finish()) << "the call waited for the disk";
    EXPECT_EQ(access.read(), list);
    ASSERT_TRUE(gated.gate.awaitWrite(kHangBound));
    gated.gate.open();
    EXPECT_EQ(gated.saved(), std::optional(true));
    EXPECT_FALSE(gated.writtenOn(std::this_thread::get_id()));
    EXPECT_EQ(gated.onDisk(DisplayLanguageSettings::kOverrideKey), expected);
  }
}

// A quit with a change left unsaved writes it once the disk allows, even while a write that began when the
// disk still refused is under way: that write's failure is not the quit's answer.
TEST(SettingsWrites, aQuitWhileAWriteThatBeganOnAFullDiskIsUnderWaySavesWhatItLeft) {
  TempDir dir("kvswq");
  GatedStore gated(DefaultsStore::forDomain("settings.writes.quit", dir / "config"));
  test::ManualScheduler scheduler;
  SettingsSaveState state(*gated.store, scheduler);
  gated.gate.close();
  gated.gate.decideNext(false);
  gated.store->setInBackground("first", DefaultsValue("one"));
  ASSERT_EQ(gated.saved(), std::optional(false));
  // The next change's write waits at the disk, which still refuses it.
  gated.store->setInBackground("second", DefaultsValue("two"));
  ASSERT_TRUE(gated.gate.awaitWrite(kHangBound));

  // Runs in the quit's wait, after it asked for its own write: the one under way fails, then room comes.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        gated.gate.fail();
        gated.gate.open();
      },
      Qt::QueuedConnection);
  // The quit's own write waits for the one under way: should that never end, the gate is opened past the
  // bound (beyond the quit's own wait), and the test fails instead of hanging.
  HangGuard guard([&] { gated.gate.open(); }, 2 * kHangBound);
  const auto told = state.saveBeforeQuit(kHangBound);
  ASSERT_FALSE(guard.finish()) << "the quit waited for a write that did not end";
  EXPECT_EQ(told, std::nullopt) << told.value_or("");
  EXPECT_FALSE(gated.store->hasUnsavedChanges());
  EXPECT_EQ(gated.onDisk("first"), DefaultsValue("one"));
  EXPECT_EQ(gated.onDisk("second"), DefaultsValue("two"));
}

}  // namespace
}  // namespace koravo::test
