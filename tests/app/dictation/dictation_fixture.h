#pragma once
// A dictation controller over the fake platform in virtual time, handed what the application hands it:
// the real recorder, recognizer and paste service run on fake audio, a scripted speech engine and a
// scripted desktop; voice launch's views are stand-ins. The helpers drive it as the hotkey controller
// would and wait only for the worker threads, never for the controller's own timers.

#include "KoravoCore/links/link_store.h"
#include "KoravoCore/log/debug_log.h"
#include "app/audio/audio_recorder.h"
#include "app/dictation/dictation_controller.h"
#include "platform/fake/fake_platform.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/app/launch/launch_test_support.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/private_stores.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace koravo::test {

using State = DictationController::State;
using namespace std::chrono_literals;

class DictationFixture : public testing::Test {
 public:
  void SetUp() override {
    services = std::make_unique<PrivateStores>(platform, dir.path(), "dictation.test" + std::to_string(++storeCount));
    store = services->store;
    settings = &services->settings;
    preferences = &services->preferences;
    history = &services->history.store();
    secrets = &services->secrets;
    links = &services->links;
    permissionStatus = makePermissionStatus(platform, services->stores(), {});
    permissions = permissionStatus.get();
    settings->setLocaleIdentifier("en-US");
    // Dictated text appears in the log lines the tests read.
    settings->setDetailedLogging(true);
    // Every session ends its results when finalized, so finishing never waits for the 0.6 s grace.
    platform.speech.scriptSessions([](ScriptedSpeechSession& session) { session.endOnFinalize = true; });
    platform.front.setFront(FrontApp{4242, std::string("org.example.Editor"), "Editor", 7});
    platform.front.setRunning(4242, true);
    field = platform.fields.addField(4242);
    makeController();
  }

  void TearDown() override {
    endAnySession();
    controller.reset();
    // Timers still pending hold suspended coroutines; letting them run lets them end (they find the
    // controller gone) instead of leaking their frames.
    pump();
    scheduler.advance(10s);
    pump();
  }

  void makeController() {
    DictationController::LaunchServices launch;
    launch.installedApps = [this] { return apps; };
    launch.linkModel = [this] { return linkModel; };
    launch.makePickerPanel = [this] {
      auto panel = std::make_unique<RecordingPanel>();
      pickerPanel = panel.get();
      return panel;
    };
    launch.flightStart = [] { return std::optional(ScreenPoint{720, 138}); };
    launch.showFlight = [this](std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) {
      flights.push_back({start, end});
    };
    launch.dismissFlight = [this] { ++flightDismissals; };
    controller = std::make_unique<DictationController>(
        platform, dictationServices(services->stores(), *permissions, avalonEndpoint, std::move(launch)));
    QObject::connect(controller.get(), &DictationController::stateChanged,
                     [this](State state) { states.push_back(state); });
  }

  // Microphone, accessibility and the en-US model are there: the controller becomes ready.
  void makeReady() {
    permissions->refresh(settings->localeIdentifier());
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModel.has_value(); }));
    controller->start();
    ASSERT_TRUE(controller->isReady());
  }

  // ---- time and threads --------------------------------------------------------------------------
  static void pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Waits for work on the worker and recognizer threads (not for any timer of the controller).
  bool pumpUntil(const std::function<bool()>& done, Duration patience = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      if (controller) controller->recorder().worker().drain();
      QThread::msleep(1);
    }
    return done();
  }
  void advance(Duration by) {
    pump();
    scheduler.advance(by);
    pump();
  }

  // ---- the user ------------------------------------------------------------------------------------
  void holdKey() { platform.keys.pressed.insert(keycode::rightOption); }
  void liftKey() { platform.keys.pressed.erase(keycode::rightOption); }
  // The push-to-talk key goes down (arm) and stays past the hold threshold (start).
  void pressAndHold() {
    holdKey();
    controller->handlePress(true, std::nullopt);
    controller->beginPushToTalk();
  }
  void release() {
    liftKey();
    controller->handleRelease();
  }
  // The capture starts on worker threads: on a crowded machine that takes seconds, on an idle one no time.
  bool startRecording() {
    pressAndHold();
    return pumpUntil([&] { return controller->state() == State::recording; }, 20s);
  }
  // Audio from the microphone: the first buffer reports samples, a loud one the live microphone.
  void feed(float level, uint32_t frames = 4800) {
    auto engine = platform.audio.lastEngine();
    ASSERT_NE(engine, nullptr);
    engine->feed(constantBuffer(engine->inputFormat(), frames, level));
    pump();
  }
  // Audio at one level for a while, in 100 ms buffers, with virtual time moving along.
  void record(Duration duration, float level) {
    for (Duration done{}; done < duration; done += 100ms) {
      feed(level, 4800);
      advance(100ms);
    }
  }
  void hear(const std::string& text, bool isFinal = true) {
    auto session = platform.speech.lastSession();
    ASSERT_NE(session, nullptr);
    session->deliver(SpeechResult{{SpeechRun{text, std::nullopt, std::nullopt}}, isFinal});
    pump();
  }
  bool releaseAndFinish() {
    release();
    return settle();
  }
  // Lets the session run to its end, moving virtual time in small steps (the paste service waits for
  // the target in 0.05 s steps); false when it never gets back to idle.
  bool settle() {
    for (int step = 0; step < 200; ++step) {
      if (pumpUntil([&] { return controller->state() == State::idle; }, 20ms)) return true;
      scheduler.advance(50ms);
    }
    return controller->state() == State::idle;
  }
  // Speaks, releases and waits for the end of the session.
  bool dictate(const std::string& text) {
    if (!startRecording()) return false;
    feed(0.2F);
    hear(text);
    return releaseAndFinish();
  }
  void endAnySession() {
    if (!controller || controller->state() == State::idle) return;
    controller->discardRecording();
    pumpUntil([&] { return controller->state() == State::idle; });
  }

  // ---- observation ---------------------------------------------------------------------------------
  std::vector<std::string> logLines() { return services->logLines(); }
  bool logged(const std::string& fragment) {
    const auto lines = logLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  }
  // The file (without extension) that wrote the first line holding `fragment`.
  std::string sourceOf(const std::string& fragment) {
    const auto lines = logLines();
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    return line == lines.end() ? "<no line>" : loggedSource(*line);
  }
  int loggedCount(const std::string& fragment) {
    const auto lines = logLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(fragment) != std::string::npos;
    }));
  }
  const std::vector<HistoryEntry>& entries() const { return history->entries(); }
  int cues(SoundCue cue) const {
    return static_cast<int>(std::count(platform.cues.played.begin(), platform.cues.played.end(), cue));
  }

  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  TempDir dir;
  static inline int storeCount = 0;
  std::unique_ptr<PrivateStores> services;
  std::unique_ptr<PermissionStatus> permissionStatus;
  // Short names for the services the tests read and change (owned by `services`).
  std::shared_ptr<DefaultsStore> store;
  TandelSettings* settings = nullptr;
  HotkeyPreferences* preferences = nullptr;
  HistoryStore* history = nullptr;
  PermissionStatus* permissions = nullptr;
  KeychainSecretStore* secrets = nullptr;
  std::vector<State> states;
  std::shared_ptr<fake::FakeAccessibleText::Field> field;
  QUrl avalonEndpoint{"http://127.0.0.1:9/v1/audio/transcriptions"};
  // Voice launch: saved links, installed applications, the link model, the picker's panel and flights.
  LinkStore* links = nullptr;
  std::vector<AppLauncher::App> apps;
  std::shared_ptr<LanguageModelPort> linkModel;
  RecordingPanel* pickerPanel = nullptr;
  struct Flight {
    std::optional<ScreenPoint> start;
    std::optional<ScreenPoint> end;
  };
  std::vector<Flight> flights;
  int flightDismissals = 0;
  std::unique_ptr<DictationController> controller;
};

}  // namespace koravo::test
