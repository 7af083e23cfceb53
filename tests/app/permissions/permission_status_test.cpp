/*
 * Drives PermissionStatus over a fake platform and real settings, and reads back the snapshot it
 * publishes. A refresh takes the plain access states at once and the speech model's state later,
 * through the Qt event loop, so the tests look at the snapshot both before and after pumping
 * events. Readiness is checked over combinations of locale, speech provider and access, and a
 * failed model download is followed from the button press to its message. A last test turns
 * permission names into kinds and back.
 */
#include "app/permissions/permission_status.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/shell/tandel_settings.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace koravo {
namespace {

class PermissionStatusTest : public testing::Test {
 protected:
  // Each object is built on the one before it: the store, then the settings over it, then the
  // status. The counter gives every test a settings domain of its own, so values set by one test
  // are not found by the next.
  void SetUp() override {
    store = DefaultsStore::forDomain("permissions.test" + std::to_string(++stores), dir.path() / "config");
    settings = std::make_unique<TandelSettings>(*store);
    status = std::make_unique<PermissionStatus>(platform, *settings);
  }
  // Several passes, because an event handled in one pass may post another that only a later pass
  // delivers.
  static void pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void refresh(const std::string& locale) {
    status->refresh(locale);
    pump();
  }

  test::ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  test::TempDir dir;
  static inline int stores = 0;
  std::shared_ptr<DefaultsStore> store;
  std::unique_ptr<TandelSettings> settings;
  // Declared last and therefore destroyed first, while the settings, store and platform it was
  // built on still exist.
  std::unique_ptr<PermissionStatus> status;
};

TEST_F(PermissionStatusTest, BeforeTheFirstRefreshNothingIsKnownAboutTheSpeechModel) {
  settings->setSpeechProvider(SpeechProvider::avalon);
  const PermissionSnapshot& s = status->snapshot();
  // The provider was set to avalon just above, yet the snapshot still says apple: a changed
  // setting does not reach it before a refresh.
  EXPECT_EQ(s.speechProvider, SpeechProvider::apple);
  EXPECT_EQ(s.speechModel, std::nullopt);
  EXPECT_EQ(s.speechModelSupported, std::nullopt);
  EXPECT_EQ(s.speechModelLocale, std::nullopt);
  EXPECT_EQ(s.microphone, AccessState::granted);
  EXPECT_TRUE(s.accessibility);
  EXPECT_EQ(s.calendar, std::nullopt);
  EXPECT_EQ(s.messagesAutomation, std::nullopt);
}

TEST_F(PermissionStatusTest, ReadinessSaysExactlyWhatThisDesktopCanDo) {
  // The default: Japanese on the device, for which this desktop has no model.
  platform.speech.supported = {"en-US"};
  platform.speech.installed = {"en-US"};
  struct Case {
    const char* name;
    const char* locale;
    SpeechProvider provider;
    bool microphone;
    bool trusted;
    bool supported;
    bool ready;
  };
  // Readiness needs microphone, accessibility and a usable recognizer. Japanese through Avalon is
  // ready with no model on the device, while the last row has a supported model and Avalon but no
  // microphone, and is not.
  const Case cases[] = {
      {"ja-JP on the device", "ja-JP", SpeechProvider::apple, true, true, false, false},
      {"en-US on the device", "en-US", SpeechProvider::apple, true, true, true, true},
      {"en_US written with an underscore", "en_US", SpeechProvider::apple, true, true, true, true},
      {"ja-JP through Avalon", "ja-JP", SpeechProvider::avalon, true, true, false, true},
      {"no accessibility", "en-US", SpeechProvider::apple, true, false, true, false},
      {"no microphone", "en-US", SpeechProvider::avalon, false, true, true, false},
  };
  // All rows share one status object, so each refresh must also replace what the row before it
  // left in the snapshot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->setSpeechProvider(c.provider);
    platform.audio.setPermission(c.microphone);
    platform.accessibility.trusted = c.trusted;
    refresh(c.locale);
    const PermissionSnapshot& s = status->snapshot();
    EXPECT_EQ(s.speechModelSupported, c.supported);
    // The supported and installed lists hold the same locale here, so both model fields have the
    // same expected value.
    EXPECT_EQ(s.speechModel, c.supported);
    EXPECT_EQ(s.speechProvider, c.provider);
    EXPECT_EQ(s.isReady(), c.ready);
  }
}

TEST_F(PermissionStatusTest, RefreshPublishesOnlyChangesAndALateCheckForAnotherLocaleIsDropped) {
  QSignalSpy published(status.get(), &PermissionStatus::snapshotChanged);
  refresh("en-US");
  const int afterFirst = static_cast<int>(published.count());
  EXPECT_EQ(afterFirst, 2);  // the locale, then the model check's answer
  refresh("en-US");
  EXPECT_EQ(published.count(), afterFirst);
  EXPECT_EQ(status->snapshot().speechModel, true);

  // A new locale forgets the model fields at once; the check started for en-US must not fill them in.
  status->readSpeechModel = [](const std::string& locale) {
    return PermissionStatus::SpeechModelState{locale == "en-US", locale == "en-US"};
  };
  status->refresh("ja-JP");
  // Read before any event is processed: the old answer is gone and the new locale is already
  // recorded, while the model check has yet to report.
  EXPECT_EQ(status->snapshot().speechModel, std::nullopt);
  EXPECT_EQ(status->snapshot().speechModelLocale, "ja-JP");
  pump();
  EXPECT_EQ(status->snapshot().speechModel, false);
}

TEST_F(PermissionStatusTest, AFailedModelInstallationIsShownOnlyForItsLocale) {
  // French is supported but not installed, which leaves a model to download, and the scripted
  // error makes that download fail.
  platform.speech.supported = {"en-US", "fr-FR"};
  platform.speech.installed = {"en-US"};
  platform.speech.installationError = "disk full";
  settings->setLocaleIdentifier("fr-FR");
  PermissionRow row{PermissionKind::speechModel, "model", false, std::nullopt, PermissionRow::Button::download, false};
  status->perform(row, "fr-FR");
  // The flag is up as soon as perform returns, before events are pumped, so the second press below
  // meets a download in progress.
  EXPECT_TRUE(status->snapshot().downloadingModel);
  status->perform(row, "fr-FR");  // a second press while the first runs starts nothing
  pump();
  EXPECT_EQ(platform.speech.installations, 0);
  EXPECT_FALSE(status->snapshot().downloadingModel);
  ASSERT_TRUE(status->snapshot().speechModelError.has_value());
  // The engine's own words are for the log, not the row.
  EXPECT_EQ(*status->snapshot().speechModelError,
            "ダウンロードできませんでした（このパソコンの音声認識が失敗しました）。接続を確認してもう一度試してください");
  refresh("en-US");
  EXPECT_EQ(status->snapshot().speechModelError, std::nullopt);
}

TEST(PermissionKindNames, RawValuesRoundTrip) {
  for (const char* name : {"microphone", "accessibility", "speechModel", "language", "calendar", "contacts",
                           "mailAutomation", "messagesAutomation"}) {
    const auto kind = permissionKindFromRawValue(name);
    ASSERT_TRUE(kind.has_value()) << name;
    EXPECT_EQ(rawValue(*kind), name);
  }
  // The lookup is case-sensitive, and an unknown name gives no kind instead of a default.
  EXPECT_EQ(permissionKindFromRawValue("Microphone"), std::nullopt);
}

}  // namespace
}  // namespace koravo
