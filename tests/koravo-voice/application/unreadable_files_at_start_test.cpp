// The application composed over files it cannot read: whatever stands in the place of a file it reads at
// start (a folder, a FIFO, a file it may not open, a dangling link, garbage), it starts without waiting or
// dying, keeps a bad file of the user's data aside rather than writing over it, and loses nothing else.
#include "koravo-voice/application.h"

#include "KoravoCore/formatting/aqua_voice_importer.h"
#include "KoravoCore/links/chrome_profiles.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/app_delegate.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class StartFile { settings, history, otherDictionary, browserProfiles };

struct FileRow {
  const char* name;
  StartFile file;
};

constexpr FileRow kFiles[] = {
    {"the settings", StartFile::settings},
    {"the history list", StartFile::history},
    {"the other application's dictionary", StartFile::otherDictionary},
    {"the browser profiles", StartFile::browserProfiles},
};

HistoryEntry entry(const std::string& text, WallTime date) {
  HistoryEntry e;
  e.id = Uuid::random();
  e.date = std::chrono::floor<std::chrono::seconds>(date);
  e.text = text;
  e.heard = text;
  return e;
}

bool hasEntry(const std::vector<HistoryEntry>& entries, const std::string& text) {
  return std::any_of(entries.begin(), entries.end(), [&](const HistoryEntry& e) { return e.text == text; });
}

// The files in `folder` whose names start with `prefix`.
std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) found.push_back(it->path());
  }
  return found;
}

class UnreadableFilesAtStartTest : public testing::Test {
 protected:
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The visible labels of a page, joined.
  static std::string textsOf(const QWidget& page) {
    std::string texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
      if (label->isVisible()) texts += label->text().toStdString() + "\n";
    }
    return texts;
  }

  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
};

TEST_F(UnreadableFilesAtStartTest, StartsKeepsTheBadFileAsideAndLosesNothingElse) {
  static int domains = 0;
  for (const FileRow& row : kFiles) {
    for (const UnreadableCase& bad : kUnreadableCases) {
      SCOPED_TRACE(std::string(row.name) + " as " + bad.name);
      TempDir dir{"kvbad"};
      // The application's reads at start run on this thread.
      PermissionBitsHold bits;
      ScopedEnv env;
      env.useHome(dir / "home");
      const std::string domain = "unreadable.start" + std::to_string(++domains);
      const fs::path settingsFile = dir / "config" / (domain + ".json");
      const fs::path historyFolder = dir / "history";
      const auto dataFolder = defaultApplicationDataFolder();
      ASSERT_TRUE(dataFolder && dataFolder->string().starts_with(dir.path().string()));
      const fs::path dictionaryFile = *dataFolder / fs::path(std::string(AquaVoiceImporter::kRelativePath));

      // An earlier run left the user's data in every other store.
      if (row.file != StartFile::settings) {
        DefaultsStore::forDomain(domain, dir / "config")->set("kept", 7);
      }
      if (row.file != StartFile::history) {
        HistoryStore(historyFolder, scheduler).add(entry("kept", scheduler.wallNow()));
      }
      fs::path badFile;
      switch (row.file) {
        case StartFile::settings: badFile = settingsFile; break;
        case StartFile::history: badFile = historyFolder / HistoryStore::kListFileName; break;
        case StartFile::otherDictionary: badFile = dictionaryFile; break;
        case StartFile::browserProfiles: badFile = ChromeProfiles::localStatePath(); break;
      }
      if (const auto skip = plantUnreadable(badFile, bad.kind)) {
        std::cout << "skipped " << bad.name << ": " << *skip << "\n";
        continue;
      }

      {
        PrivateStores stores(platform, dir.path(), domain);
        stores.store->set(settings_keys::onboardingCompleted, DefaultsValue(true));
        auto app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
        EXPECT_EQ(app->delegate().applicationDidFinishLaunching(), AppDelegate::Launch::running);
        settle();

        // The import from the other application reads its dictionary and finds nothing in it.
        SettingsWindow& window = app->openSettings(SettingsTab::dictionary);
        settle();
        QWidget* tab = window.page(SettingsTab::dictionary);
        ASSERT_NE(tab, nullptr);
        auto* import = tab->findChild<QPushButton*>(QStringLiteral("importAquaVoice"));
        ASSERT_NE(import, nullptr);
        import->click();
        settle();
        EXPECT_NE(textsOf(*tab).find("Aqua Voice の用語が見つかりませんでした"), std::string::npos) << textsOf(*tab);
        if (row.file == StartFile::otherDictionary && bad.kind == Unreadable::directory) {
          saveScreenshot(window, "application", "dictionary-import-unreadable");
        }
        EXPECT_TRUE(ChromeProfiles::list().empty());

        // The run goes on writing both stores.
        EXPECT_TRUE(stores.store->set("after", 1));
        stores.history.store().add(entry("after", scheduler.wallNow()));
        app.reset();
        pumpUntil([] { return false; }, 10ms);
      }

      // Only a file of the user's data is moved, and it is kept whole; the others stay as they were.
      switch (row.file) {
        case StartFile::settings:
          EXPECT_TRUE(holdsPlanted(fs::path(settingsFile) += ".unreadable", bad.kind));
          break;
        case StartFile::history: {
          const auto aside = filesStartingWith(historyFolder, "entries.json.unreadable");
          ASSERT_EQ(aside.size(), 1u);
          EXPECT_TRUE(holdsPlanted(aside[0], bad.kind));
          break;
        }
        case StartFile::otherDictionary:
        case StartFile::browserProfiles:
          EXPECT_TRUE(holdsPlanted(badFile, bad.kind));
          break;
      }
      const auto settings = DefaultsStore::forDomain(domain, dir / "config");
      EXPECT_EQ(settings->integerValue("after"), 1);
      const HistoryStore history(historyFolder, scheduler);
      EXPECT_TRUE(hasEntry(history.entries(), "after"));
      if (row.file != StartFile::settings) {
        EXPECT_EQ(settings->integerValue("kept"), 7);
      }
      if (row.file != StartFile::history) {
        EXPECT_TRUE(hasEntry(history.entries(), "kept"));
      }
    }
  }
}

}  // namespace
}  // namespace koravo::test
