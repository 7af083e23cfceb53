// The application as the executable composes it, over the fake platform and private stores: the
// collaborators the composition hands its services show in what the user sees.
#include "koravo-voice/application.h"

#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/settings/settings_values.h"
#include "KoravoCore/support/atomic_file.h"
#include "app/settings/dictionary_tab_model.h"
#include "app/onboarding/onboarding_session.h"
#include "app/permissions/permission_status.h"
#include "app/shell/app_delegate.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/unsaved_quit_mark.h"
#include "app/shell/settings_tab_opener.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/event_pump.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/history/history_window.h"
#include "ui/onboarding/onboarding_content.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/permissions/permission_row_view.h"
#include "ui/menu/menu_bar_extra.h"
#include "ui/menu/quit_confirmation.h"
#include "ui/settings/dictionary_tab.h"
#include "ui/settings/settings_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

// Counts the close events a window accepts: what its title bar's button, or any other way of closing
// it, hands it.
class CloseEventCounter : public QObject {
 public:
  CloseEventCounter(QWidget& window, int& count) : count_(count) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && watched->isWidgetType()) ++count_;
    return QObject::eventFilter(watched, event);
  }

 private:
  int& count_;
};

class ComposedApplicationTest : public testing::Test {
 protected:
  void compose() {
    app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
  }
  void TearDown() override {
    app.reset();
    pumpUntil([] { return false; }, 10ms);
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The texts of the labels of a page, joined: what the user reads there.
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
  TempDir dir{"kvapp"};
  static inline int domains = 0;
  PrivateStores stores{platform, dir.path(), "composition.test" + std::to_string(++domains)};
  std::unique_ptr<Application> app;
};

TEST_F(ComposedApplicationTest, TheUsersOwnAPIIsTheLanguageModelRouteEverywhereItIsShown) {
  stores.settings.setModelPreference(ModelPreference::ownAPI);
  stores.settings.setApiProvider(APIProvider::custom);
  stores.settings.setApiModels({{"custom", "local-model"}});
  stores.settings.setCustomBaseURL("http://127.0.0.1:8080/v1");
  compose();
  app->permissions().refresh(stores.settings.localeIdentifier());
  EXPECT_EQ(app->permissions().snapshot().language, LanguageState::api("127.0.0.1"));
  EXPECT_EQ(app->permissions().snapshot().languageProblem, std::nullopt);

  SettingsWindow& window = app->openSettings(SettingsTab::general);
  settle();
  auto* row = window.findChild<PermissionRowView*>(QStringLiteral("permission.row.language"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->detailLabel()->text().toStdString(), "自分の API キー（127.0.0.1）");
  saveScreenshot(window, "application", "general-own-api");

  app->openSettings(SettingsTab::edit);
  settle();
  QWidget* edit = window.page(SettingsTab::edit);
  ASSERT_NE(edit, nullptr);
  EXPECT_NE(textsOf(*edit).find("自分の API キー（127.0.0.1）"), std::string::npos) << textsOf(*edit);
  saveScreenshot(window, "application", "edit-mode-own-api");
}

TEST_F(ComposedApplicationTest, WithoutAnyModelTheLanguageRowSaysWhatIsMissing) {
  stores.settings.setModelPreference(ModelPreference::ownAPI);
  stores.settings.setApiProvider(APIProvider::openAI);
  compose();
  app->permissions().refresh(stores.settings.localeIdentifier());
  EXPECT_EQ(app->permissions().snapshot().language.kind, LanguageState::Kind::unavailable);
  EXPECT_EQ(app->permissions().snapshot().languageProblem, "APIキーが未設定です。設定の「AI」で保存してください");
}

TEST_F(ComposedApplicationTest, TheAITabOffersNoSystemSettingsButtonForTheOnDeviceModel) {
  stores.settings.setModelPreference(ModelPreference::onDevice);
  compose();
  SettingsWindow& window = app->openSettings(SettingsTab::ai);
  settle();
  QWidget* ai = window.page(SettingsTab::ai);
  ASSERT_NE(ai, nullptr);
  auto* recheck = ai->findChild<QPushButton*>(QStringLiteral("recheck"));
  ASSERT_NE(recheck, nullptr);
  EXPECT_TRUE(recheck->isVisible());
  EXPECT_EQ(ai->findChild<QPushButton*>(QStringLiteral("openSystemSettings")), nullptr);
  saveScreenshot(window, "application", "ai-on-device");
}

// A Japanese newcomer without a key on this desktop, whose recognizer knows US English only: the guide's
// preparation step and the General tab's speech row say so, and their button opens the input tab with
// the focus on the choice of speech service; once Avalon is chosen the guide goes on, and the same way
// leads to Avalon's key. In both display languages.
TEST_F(ComposedApplicationTest, WithoutJapaneseRecognitionTheGuideAndTheGeneralTabLeadToAvalonAndItsKey) {
  struct Case {
    const char* name;
    DisplayLanguage display;
    std::string detail;
    std::string button;
  };
  const Case cases[] = {
      {"ja", DisplayLanguage::Japanese,
       "この言語の音声認識に対応していません。\n聞き取る言語を変更してください\n"
       "このパソコンの音声認識は英語（米国）だけです。\n英語を選ぶか、「入力」で Avalon とキーを設定してください",
       "「入力」を開く"},
      {"en", DisplayLanguage::English,
       "Speech recognition does not support this language.\nChange the dictation language\n"
       "Speech recognition on this computer covers US English only.\nChoose English, or set up Avalon and its key "
       "under “Input”",
       "Open “Input”"},
  };
  // The speech-model row a page shows (a replaced row may linger hidden until it is deleted).
  auto speechRow = [](QWidget& page) -> PermissionRowView* {
    for (auto* row : page.findChildren<PermissionRowView*>(QStringLiteral("permission.row.speechModel"))) {
      if (row->isVisibleTo(&page)) return row;
    }
    return nullptr;
  };
  platform.speech.supported = {"en-US"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string suffix = c.display == DisplayLanguage::English ? "-en" : "";
    setCurrentDisplayLanguage(c.display);
    stores.settings.setLocaleIdentifier("ja-JP");
    stores.settings.setSpeechProvider(SpeechProvider::apple);
    stores.store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{1}));
    compose();
    app->permissions().refresh("ja-JP");
    ASSERT_TRUE(pumpUntil([&] { return app->permissions().snapshot().speechModelSupported.has_value(); }, 3s));
    ASSERT_FALSE(app->controller().isReady());

    // The guide stops at its preparation step, and the speech row shows the way on.
    app->onboarding().show(app->controller());
    settle();
    OnboardingContent& guide = *app->onboarding().content();
    QWidget* pages = guide.currentPage()->parentWidget();
    pumpUntil([&] { return pages->graphicsEffect() == nullptr; }, 3s);
    PermissionRowView* guideRow = speechRow(*guide.currentPage());
    ASSERT_NE(guideRow, nullptr);
    EXPECT_EQ(guideRow->detailLabel()->text().toStdString(), c.detail);
    EXPECT_TRUE(guideRow->button()->isVisibleTo(guideRow));
    EXPECT_TRUE(guideRow->button()->isEnabled());
    EXPECT_EQ(guideRow->button()->text().toStdString(), c.button);
    EXPECT_FALSE(guide.nextButton()->isEnabled());
    saveScreenshot(*guide.window(), "application", "guide-2-no-japanese-recognition" + suffix);

    guideRow->button()->click();
    settle();
    SettingsWindow* window = app->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->shownTab(), SettingsTab::input);
    QWidget* picker = window->inputTab().findChild<QComboBox*>(QStringLiteral("speechProvider.picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(window->focusWidget(), picker) << "the focus is on the choice of speech service";
    saveScreenshot(*window, "application", "input-at-speech-service" + suffix);

    // The General tab's row is the same way there.
    app->openSettings(SettingsTab::general);
    settle();
    PermissionRowView* generalRow = speechRow(window->generalTab());
    ASSERT_NE(generalRow, nullptr);
    EXPECT_EQ(generalRow->detailLabel()->text().toStdString(), c.detail);
    EXPECT_TRUE(generalRow->button()->isVisibleTo(generalRow));
    EXPECT_TRUE(generalRow->button()->isEnabled());
    EXPECT_EQ(generalRow->button()->text().toStdString(), c.button);
    saveScreenshot(*window, "application", "general-no-japanese-recognition" + suffix);
    if (QWidget* focused = window->focusWidget()) focused->clearFocus();
    generalRow->button()->click();
    settle();
    EXPECT_EQ(window->shownTab(), SettingsTab::input);
    EXPECT_EQ(window->focusWidget(), picker);

    // Avalon chosen: the guide may go on, and while no key is saved its row in the speech row's place
    // leads to the key field.
    stores.settings.setSpeechProvider(SpeechProvider::avalon);
    app->permissions().refresh("ja-JP");
    settle();
    EXPECT_TRUE(guide.nextButton()->isEnabled());
    PermissionRowView* keyRow = speechRow(*guide.currentPage());
    ASSERT_NE(keyRow, nullptr);
    EXPECT_EQ(keyRow->titleLabel()->text().toStdString(), c.display == DisplayLanguage::English ? "Avalon API key" : "Avalon APIキー");
    saveScreenshot(*guide.window(), "application", "guide-2-avalon-chosen" + suffix);
    if (QWidget* focused = window->focusWidget()) focused->clearFocus();
    keyRow->button()->click();
    settle();
    auto* key = window->inputTab().findChild<QLineEdit*>(QStringLiteral("speechProvider.key"));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->isVisible());
    EXPECT_EQ(window->focusWidget(), key);
    saveScreenshot(*window, "application", "input-at-avalon-key" + suffix);

    app->onboarding().close();
    app.reset();
    pumpUntil([] { return false; }, 10ms);
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// After the guide, each start is the moment this desktop's trust prompt comes: the composition hands the
// delegate the accessibility switch, and the permission row shows the bus on with the restart note.
TEST_F(ComposedApplicationTest, EachStartAfterTheGuideSwitchesTheAccessibilityBusOn) {
  stores.store->set(settings_keys::onboardingCompleted, DefaultsValue(true));
  platform.accessibility.trusted = false;
  platform.a11ySwitch.onTurnOn = [this] { platform.accessibility.trusted = true; };
  compose();
  app->delegate().applicationDidFinishLaunching();
  settle();
  EXPECT_EQ(platform.a11ySwitch.turnOns, 1);
  EXPECT_TRUE(app->permissions().snapshot().accessibility);
  EXPECT_TRUE(app->permissions().snapshot().accessibilityTurnedOnHere);
}

// Without a window manager, or under one that draws no title bar, the close keys are the only way to
// close a window of the application. Each window it opens closes on them from wherever its focus is,
// through the same close as its title bar's button; a field that has the focus does not take the key.
// Esc closes none of them: it is the key that discards a recording.
TEST_F(ComposedApplicationTest, EveryWindowClosesOnCtrlWWhereverItsFocusIs) {
  compose();
  struct Case {
    const char* name;
    std::function<QWidget*()> open;
    // The child that has the focus, or none for the window itself; a line edit gets some text first.
    std::function<QWidget*(QWidget& window)> focus;
  };
  const auto openSettings = [this](SettingsTab tab) {
    return [this, tab]() -> QWidget* { return &app->openSettings(tab); };
  };
  const auto openHistory = [this]() -> QWidget* { return &app->openHistory(); };
  const auto openGuide = [this]() -> QWidget* {
    app->onboarding().show(app->controller());
    return app->onboarding().window();
  };
  const auto child = [](const char* name) {
    return [name](QWidget& window) { return window.findChild<QWidget*>(QString::fromLatin1(name)); };
  };
  const Case cases[] = {
      {"settings", openSettings(SettingsTab::general), nullptr},
      {"settings, the dictionary's term field", openSettings(SettingsTab::dictionary), child("termField")},
      {"settings, the links tab's name field", openSettings(SettingsTab::links), child("newName")},
      {"history", openHistory, nullptr},
      {"history, its search field",
       openHistory, [](QWidget& window) -> QWidget* { return static_cast<HistoryWindow&>(window).searchField(); }},
      {"guide", openGuide, nullptr},
      {"guide, its main button", openGuide, child("onboarding.next")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> window = c.open();
    ASSERT_TRUE(window);
    settle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* focus = window;
    if (c.focus) {
      focus = c.focus(*window);
      ASSERT_NE(focus, nullptr);
      focus->setFocus();
      ASSERT_TRUE(focus->hasFocus());
    }
    auto* field = qobject_cast<QLineEdit*>(focus);
    if (field) QTest::keyClicks(field, QStringLiteral("abc"));
    int closeEvents = 0;
    CloseEventCounter counter(*window, closeEvents);

    QTest::keyClick(focus, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(window && window->isVisible()) << "Esc closed the window";
    EXPECT_EQ(closeEvents, 0);

    QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_EQ(closeEvents, 1);
    if (field) {
      EXPECT_EQ(field->text().toStdString(), "abc") << "the field took the key";
    }
    EXPECT_TRUE(!window || !window->isVisible()) << "the window is still open";
  }
  // The guide's own close ran: its window is gone and key presses are ordinary dictations again.
  EXPECT_EQ(app->onboarding().window(), nullptr);
  EXPECT_FALSE(app->controller().onboardingCapture);
}

// A settings folder that is full while `full` is set: every write fails there and leaves nothing behind.
class FullDisk {
 public:
  DefaultsStore::FileWriter writer() {
    return [this](const std::filesystem::path& file, std::string_view bytes) -> std::error_code {
      if (full) return std::make_error_code(std::errc::no_space_on_device);
      return AtomicFile::write(file, bytes);
    };
  }
  std::atomic<bool> full{false};
};

// What the user changed in the dictionary tab while the disk was full is on disk once there is room: by
// the retry that follows the failure, or at quit. Meanwhile the window says it is not saved; a quit
// while the disk is still full says so in the log and in a desktop notification, naming the folder.
TEST_F(ComposedApplicationTest, DictionaryTabChangesMadeWhileTheDiskIsFullAreWrittenOnceThereIsRoom) {
  enum class Then { retry, quit, quitStillFull };
  const std::pair<const char*, Then> cases[] = {
      {"room comes back, then the retry", Then::retry},
      {"room comes back, then a quit", Then::quit},
      {"a quit while the disk is still full", Then::quitStillFull},
  };
  for (const auto& [name, then] : cases) {
    SCOPED_TRACE(name);
    TempDir folder{"kvfull"};
    PrivateStores own{platform, folder.path(), "composition.full" + std::to_string(++domains)};
    std::vector<DictionaryEntry> seed;
    for (int i = 0; i < 3; ++i) seed.push_back({Uuid::random(), "term0000" + std::to_string(i), {}});
    own.settings.setDictionary(seed);
    FullDisk disk;
    own.store->setFileWriter(disk.writer());
    const auto onDisk = [&] {
      const auto document = nlohmann::json::parse(readFile(own.store->filePath()), nullptr, false);
      if (!document.contains("dictionary")) return std::vector<DictionaryEntry>{};
      const auto bytes = base64Decode(document["dictionary"]["data"].get<std::string>());
      return decodeDictionaryEntries(std::string(bytes->begin(), bytes->end())).value_or(std::vector<DictionaryEntry>{});
    };
    ASSERT_TRUE(pumpUntil([&] { return onDisk().size() == 3; }, 10s));

    app = std::make_unique<Application>(platform, updater, reports, own.stores(), ApplicationOverrides{});
    SettingsWindow& window = app->openSettings(SettingsTab::dictionary);
    window.show();
    settle();
    auto* tab = window.findChild<DictionaryTab*>();
    ASSERT_NE(tab, nullptr);
    disk.full = true;
    auto* term = window.findChild<QLineEdit*>(QStringLiteral("termField"));
    ASSERT_NE(term, nullptr);
    QTest::keyClicks(term, QStringLiteral("lostterm"));
    QTest::keyClick(term, Qt::Key_Return);
    const Uuid added = own.settings.dictionary().back().id;
    tab->model().setSelection({added});
    tab->model().aliasDraft = "lostalias";
    tab->model().commitAliases(own.settings.dictionary().size() - 1);
    tab->model().deleteEntries({1});
    tab->refresh();
    ASSERT_TRUE(pumpUntil([&] { return window.unsavedNotice().isVisible(); }, 10s)) << "the window does not say it";
    EXPECT_NE(window.unsavedNotice().text().toStdString().find((folder.path() / "config").string()), std::string::npos);
    saveScreenshot(window, "settings", std::string("dictionary-unsaved-") + (then == Then::retry ? "retry" : "quit"));
    const std::string expected = "[term00000] [term00002] [lostterm: lostalias]";
    const auto described = [](const std::vector<DictionaryEntry>& entries) {
      std::string text;
      for (const auto& entry : entries) {
        text += (text.empty() ? "[" : " [") + entry.term + (entry.aliases.empty() ? "" : ": " + entry.aliases.front()) + "]";
      }
      return text;
    };
    EXPECT_EQ(described(own.settings.dictionary()), expected);
    EXPECT_EQ(described(onDisk()), "[term00000] [term00001] [term00002]");

    if (then != Then::quitStillFull) disk.full = false;
    if (then == Then::retry) {
      for (int i = 0; i < 10 && own.store->hasUnsavedChanges(); ++i) {
        scheduler.advance(DefaultsStore::kLongestRetryDelay);
        pumpUntil([&] { return !own.store->hasUnsavedChanges(); }, 2s);
      }
      EXPECT_FALSE(own.store->hasUnsavedChanges());
      EXPECT_TRUE(pumpUntil([&] { return !window.unsavedNotice().isVisible(); }, 10s)) << "still says it is not saved";
    } else {
      own.clearLog();
      app->willQuit();
      const bool told = then == Then::quitStillFull;
      const auto shown = platform.notifier.shown();
      EXPECT_EQ(shown.size(), told ? 1u : 0u);
      if (told && !shown.empty()) {
        EXPECT_NE(shown.front().body.find((folder.path() / "config").string()), std::string::npos) << shown.front().body;
      }
      const auto lines = own.logLines();
      EXPECT_EQ(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                  return line.find((folder.path() / "config").string()) != std::string::npos &&
                         line.find("設定の変更を保存できないまま終了しました") != std::string::npos;
                }),
                told);
    }
    app.reset();
    EXPECT_EQ(described(onDisk()), then == Then::quitStillFull ? "[term00000] [term00001] [term00002]" : expected);
  }
}

// The tray menu's quit item (Ctrl+Q on the open menu), as the user chooses it.
void chooseQuit(MenuBarExtra& menuBar) {
  for (QAction* action : menuBar.menu().actions()) {
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q)) {
      action->trigger();
      return;
    }
  }
  ADD_FAILURE() << "the menu has no quit item";
}

// A quit the user asks for (tray Quit, or Restart now after a display-language change) while settings
// changes are not on disk asks first, naming the folder: keeping the application running leaves it
// running and asks again at the next quit, quitting anyway quits (a restart starts the next copy first),
// and changes that reach the disk meanwhile let the quit go on. With everything saved nothing is asked.
TEST_F(ComposedApplicationTest, AQuitTheUserAsksForWithSettingsUnsavedAsksFirst) {
  enum class Answer { nothingToAsk, keepRunning, quitAnyway, changesLandMeanwhile };
  const std::pair<const char*, Answer> cases[] = {
      {"everything saved", Answer::nothingToAsk},
      {"keep running", Answer::keepRunning},
      {"quit anyway", Answer::quitAnyway},
      {"the changes land while it asks", Answer::changesLandMeanwhile},
  };
  for (const bool restart : {false, true})
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(std::string(restart ? "Restart now, " : "tray Quit, ") + name);
    TempDir folder{"kvask"};
    // Made first, so the store that writes through it goes first.
    FullDisk disk;
    PrivateStores own{platform, folder.path(), "composition.ask" + std::to_string(++domains)};
    own.store->setFileWriter(disk.writer());
    int quits = 0;
    int relaunches = 0;
    ApplicationOverrides overrides;
    overrides.quit = [&quits] { ++quits; };
    overrides.relaunch = [&relaunches, &quits] {
      // The next copy is started before this one quits.
      EXPECT_EQ(quits, 0);
      ++relaunches;
      return true;
    };
    app = std::make_unique<Application>(platform, updater, reports, own.stores(), overrides);
    const auto askToQuit = [&] {
      if (!restart) {
        chooseQuit(app->menuBar());
        return;
      }
      auto* button = app->openSettings(SettingsTab::general).findChild<QPushButton*>(QStringLiteral("display.restart"));
      ASSERT_NE(button, nullptr);
      button->click();
    };
    if (answer != Answer::nothingToAsk) {
      disk.full = true;
      own.settings.setPlaySounds(!own.settings.playSounds());
      ASSERT_TRUE(pumpUntil([&] { return app->saveState().unsaved(); }, 10s));
    }

    askToQuit();
    settle();
    QuitConfirmation* question = app->quitConfirmation();
    if (answer == Answer::nothingToAsk) {
      EXPECT_EQ(question, nullptr);
      EXPECT_EQ(quits, 1);
      EXPECT_EQ(relaunches, restart ? 1 : 0);
      app.reset();
      continue;
    }
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(quits, 0) << "quit before the user answered";
    EXPECT_EQ(relaunches, 0) << "restarted before the user answered";
    EXPECT_NE(question->informativeText().toStdString().find((folder.path() / "config").string()), std::string::npos)
        << question->informativeText().toStdString();
    if (answer == Answer::keepRunning && !restart) saveScreenshot(*question, "application", "quit-question");
    // Asked again while it asks: the same question, once.
    askToQuit();
    settle();
    EXPECT_EQ(app->quitConfirmation(), question);

    switch (answer) {
      case Answer::keepRunning:
        question->keepRunningButton()->click();
        settle();
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(pumpUntil([&] { return app->quitConfirmation() == nullptr; }, 3s));
        // Still running: the next quit asks again.
        askToQuit();
        settle();
        ASSERT_NE(app->quitConfirmation(), nullptr);
        break;
      case Answer::quitAnyway:
        question->quitButton()->click();
        settle();
        EXPECT_EQ(quits, 1);
        break;
      case Answer::changesLandMeanwhile:
        disk.full = false;
        for (int i = 0; i < 10 && app->saveState().unsaved(); ++i) {
          scheduler.advance(DefaultsStore::kLongestRetryDelay);
          pumpUntil([&] { return !app->saveState().unsaved(); }, 2s);
        }
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(pumpUntil([&] { return app->quitConfirmation() == nullptr; }, 3s)) << "the question stays up";
        break;
      case Answer::nothingToAsk:
        break;
    }
    EXPECT_EQ(quits, answer == Answer::keepRunning ? 0 : 1);
    EXPECT_EQ(relaunches, restart ? quits : 0);
    // A question still up goes with the application it would answer to.
    const QPointer<QuitConfirmation> left = app->quitConfirmation();
    app.reset();
    EXPECT_TRUE(left.isNull());
    pumpUntil([] { return false; }, 10ms);
  }
}

// On a settings folder that takes no write (a read-only home), the guide's first start and opening Settings
// change nothing the user made: neither the step the guide is on nor the tab Settings showed is an unsaved
// change. A quit asks nothing and leaves no notification, no log line and no mark, and the next start has
// nothing to say.
TEST_F(ComposedApplicationTest, OnAReadOnlySettingsFolderTheGuideAndSettingsLeaveNothingUnsaved) {
  struct Start {
    const char* name;
    bool guideDone;
  };
  for (const Start& start : {Start{"a home made read-only after the guide was done", true},
                             Start{"a first start on a read-only home, the guide a step on", false}}) {
    SCOPED_TRACE(start.name);
    TempDir folder{"kvro"};
    PrivateStores own{platform, folder.path(), "composition.readonly" + std::to_string(++domains)};
    if (start.guideDone) {
      ASSERT_TRUE(own.store->set(settings_keys::onboardingCompleted, true));
    }
    auto attempts = std::make_shared<std::atomic<int>>(0);
    own.store->setFileWriter([attempts](const std::filesystem::path&, std::string_view) {
      ++*attempts;
      return std::make_error_code(std::errc::read_only_file_system);
    });
    int quits = 0;
    ApplicationOverrides overrides;
    overrides.quit = [&quits] { ++quits; };
    app = std::make_unique<Application>(platform, updater, reports, own.stores(), overrides);
    ASSERT_EQ(app->delegate().applicationDidFinishLaunching(), AppDelegate::Launch::running);
    settle();
    const auto triedAll = [&] {
      auto done = std::make_shared<std::atomic<bool>>(false);
      own.store->whenSaved([done](bool) { *done = true; });
      EXPECT_TRUE(pumpUntil([&] { return done->load(); }, 10s)) << "the store did not answer";
      settle();
    };
    const auto nothingUnsaved = [&] {
      EXPECT_FALSE(own.store->hasUnsavedChanges()) << testing::PrintToString(own.store->unsavedKeys());
      EXPECT_FALSE(app->saveState().unsaved());
    };

    if (!start.guideDone) {
      ASSERT_NE(app->onboarding().window(), nullptr) << "the guide did not open";
      OnboardingProgress next = app->onboarding().session()->progress();
      next.step = OnboardingStep::preparation;
      app->onboarding().session()->setProgress(next);
      triedAll();
      EXPECT_GT(attempts->load(), 0) << "the guide's step was not even tried";
      nothingUnsaved();
    }

    // From the tray, then on another tab, as the user goes there.
    for (QAction* action : app->menuBar().menu().actions()) {
      if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Comma)) action->trigger();
    }
    SettingsWindow& window = app->openSettings(SettingsTab::dictionary);
    window.show();
    triedAll();
    EXPECT_GT(attempts->load(), 0) << "the tab shown was not even tried";
    nothingUnsaved();
    EXPECT_FALSE(window.unsavedNotice().isVisible());
    if (start.guideDone) saveScreenshot(window, "settings", "dictionary-on-a-read-only-folder");
    window.close();
    settle();

    chooseQuit(app->menuBar());
    settle();
    EXPECT_EQ(app->quitConfirmation(), nullptr) << "asked about changes nobody made";
    EXPECT_EQ(quits, 1);
    own.clearLog();
    app->willQuit();
    EXPECT_TRUE(platform.notifier.shown().empty());
    const auto lines = own.logLines();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("設定の変更を保存できないまま終了しました") != std::string::npos;
    })) << testing::PrintToString(lines);
    EXPECT_FALSE(std::filesystem::exists(DebugLog::shared().folder() / UnsavedQuitMark::kFileName));
    app->delegate().applicationWillTerminate();
    app.reset();
    pumpUntil([] { return false; }, 10ms);

    app = std::make_unique<Application>(platform, updater, reports, own.stores(), overrides);
    ASSERT_EQ(app->delegate().applicationDidFinishLaunching(), AppDelegate::Launch::running);
    settle();
    SettingsWindow& again = app->openSettings(SettingsTab::general);
    again.show();
    settle();
    EXPECT_FALSE(again.lastQuitNotice().isVisible());
    EXPECT_EQ(app->menuBar().menu().actions().at(0)->text().toStdString().find("前回の終了前"), std::string::npos);
    app->onboarding().close();
    app->delegate().applicationWillTerminate();
    app.reset();
    pumpUntil([] { return false; }, 10ms);
  }
}

// The start after a quit that left settings unsaved says so once, in the tray menu's notice line and in
// the settings window above the tabs, naming the folder the quit could not write.
TEST_F(ComposedApplicationTest, TheStartAfterAQuitThatLeftSettingsUnsavedSaysSoOnce) {
  const std::string notice =
      "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: /media/share/.config/koravo-voice";
  ASSERT_TRUE(UnsavedQuitMark::write(DebugLog::shared().folder(), {"/media/share/.config/koravo-voice", {"dictionary"}}));
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the start after that quit" : "the start after that");
    compose();
    EXPECT_NE(app->menuBar().menu().actions().at(0)->text().toStdString(), notice) << "said before start-up read it";
    ASSERT_EQ(app->delegate().applicationDidFinishLaunching(), AppDelegate::Launch::running);
    settle();
    SettingsWindow& window = app->openSettings(SettingsTab::general);
    window.show();
    settle();
    const std::string firstRow = app->menuBar().menu().actions().at(0)->text().toStdString();
    if (first) {
      EXPECT_EQ(firstRow, notice);
      EXPECT_TRUE(window.lastQuitNotice().isVisible());
      EXPECT_EQ(window.lastQuitNotice().text().toStdString(), notice);
      EXPECT_FALSE(window.unsavedNotice().isVisible()) << "nothing is unsaved in this run";
      saveScreenshot(window, "settings", "general-last-quit-unsaved");
    } else {
      EXPECT_NE(firstRow, notice);
      EXPECT_FALSE(window.lastQuitNotice().isVisible());
    }
    app->delegate().applicationWillTerminate();
    app.reset();
    pumpUntil([] { return false; }, 10ms);
  }
}

// A second launch builds the application and then hands over and quits: building it must not open or
// create the link database; the first use does.
TEST_F(ComposedApplicationTest, TheLinkDatabaseIsOpenedOnFirstUseNotWhileBuilding) {
  const auto location = dir.path() / "support" / "links.sqlite";
  std::optional<LinkStore> links;
  ApplicationStores given = stores.stores();
  given.links = [&]() -> LinkStore& {
    if (!links) links.emplace(location);
    return *links;
  };
  app = std::make_unique<Application>(platform, updater, reports, given, ApplicationOverrides{});
  settle();
  EXPECT_FALSE(links.has_value());
  EXPECT_FALSE(std::filesystem::exists(location));

  app->openSettings(SettingsTab::links);
  settle();
  ASSERT_TRUE(links.has_value());
  EXPECT_TRUE(links->isOpen());
  EXPECT_TRUE(std::filesystem::exists(location));
  // The window holds the store; it goes first.
  app.reset();
}

}  // namespace
}  // namespace koravo::test
