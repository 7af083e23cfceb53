// The end-to-end dictation fixture: the application composed over the desktop's own backends
// (LinuxPlatform) in a private folder, and the user on the headless desktop: XTest on the hotkey,
// flite's voice in the microphone, Qt windows of other processes read back over AT-SPI, and a loopback
// server in place of the Avalon service. Each test runs itself again on xcb (the clipboard and the
// front-window checks need a real X11 connection).
#pragma once

#include "KoravoCore/links/link_store.h"
#include "app/audio/audio_recorder.h"
#include "app/dictation/dictation_controller.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "tests/integration/paste/paste_window.h"
#include "tests/integration/speech/spoken_sentences.h"
#include "koravo-voice/application.h"
#include "tests/support/atspi_field_text.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/pipe_source.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include "tests/support/xtest_keys.h"  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace koravo::test {

using State = DictationController::State;
using namespace std::chrono_literals;

// Said clearly enough by flite and recognised well enough by PocketSphinx.
inline constexpr const char* kSentence = "She is reading a book in the garden.";

// The application as the executable composes it, over the desktop's own backends; its files in
// `folder`, uploads to `avalonEndpoint`.
struct DesktopApplication {
  static ApplicationOverrides overrides(const QUrl& avalonEndpoint) {
    ApplicationOverrides given;
    given.avalonEndpoint = avalonEndpoint;
    return given;
  }
  DesktopApplication(const std::filesystem::path& folder, const QUrl& avalonEndpoint)
      : services(platform, folder, "com.brenwick.koravovoice.e2e"),
        composed(platform, platform.softwareUpdater(), platform.metricReports(), services.stores(),
                 overrides(avalonEndpoint)),
        controller(composed.controller()),
        permissions(composed.permissions()) {}

  bool logged(const std::string& fragment) const {
    const std::vector<std::string> logs = services.logLines();
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  }
  // The last error and the last lines of the debug log, for a failing assertion.
  std::string lastError() const {
    const std::vector<std::string> logs = services.logLines();
    std::string out = "last error: " + controller.lastError().value_or("none") + "; log:";
    for (size_t i = logs.size() > 30 ? logs.size() - 30 : 0; i < logs.size(); ++i) out += "\n  " + logs[i];
    return out;
  }

  LinuxPlatform platform;
  PrivateStores services;
  Application composed;
  DictationController& controller;
  PermissionStatus& permissions;
};

class DictationEndToEnd : public testing::Test {
 protected:
  void TearDown() override {
    // A session's end is complete once its HUD has gone; quitting earlier leaves the pending hide
    // behind (reported with the controller).
    if (app) pumpUntil([&] { return !app->controller.hudVisible(); }, 5s);
    app.reset();
    player.wait();
  }

  // Everything on the desktop the user needs is there (a skip outside CI, a failure in CI).
  void requireDesktop() {
    requireService(desktop.hasWindowManager(), "X11 display with a window manager (openbox)");
    requireService(desktop.accessibilityOn(), "AT-SPI accessibility bus");
    requireService(keys.available(), "XTest on the X display");
    requireService(pipeSourcePath() != nullptr, "PulseAudio pipe source (scripts/test-env)");
    requireService(haveFlite(), "flite (speech synthesis for the test audio)");
    requireService(PocketSphinxEngine().hasModel(), "pocketsphinx-en-us model");
  }

  // The application starts and becomes ready to dictate in `locale` with `provider`.
  void startApplication(const std::string& locale = "en-US", SpeechProvider provider = SpeechProvider::apple) {
    ASSERT_NO_FATAL_FAILURE(prepareSpeech(kSentence));
    app = std::make_unique<DesktopApplication>(folder.path(), server.endpoint());
    app->services.settings.setLocaleIdentifier(locale);
    app->services.settings.setSpeechProvider(provider);
    app->services.settings.setKeepHistoryAudio(true);
    app->services.settings.setPlaySounds(false);
    // What was heard shows in the debug log a failing assertion prints.
    app->services.settings.setDetailedLogging(true);
    app->permissions.refresh(locale);
    ASSERT_TRUE(pumpUntil([&] { return app->permissions.snapshot().speechModel.has_value(); }, 10s));
    app->controller.start();
    ASSERT_TRUE(app->controller.isReady()) << app->lastError();
    // Shortcuts are ignored for a moment after they are bound, as for a user who just started the app.
    const auto listening = app->controller.hotkeys().suppressUntil;
    ASSERT_TRUE(pumpUntil([&] { return app->platform.scheduler().now() >= listening; }, 5s));
  }

  bool waitForState(State state, std::chrono::milliseconds limit = 10s) {
    return pumpUntil([&] { return app->controller.state() == state; }, limit);
  }

  // Made before the key goes down, so that the speech starts as soon as the recording does.
  void prepareSpeech(const std::string& sentence) {
    if (speech.count(sentence) != 0) return;
    auto samples = speak(sentence);
    ASSERT_TRUE(samples.has_value());
    speech[sentence] = std::move(*samples);
  }

  // The user says `sentence` into the microphone, and stops talking.
  void say(const std::string& sentence) {
    ASSERT_NO_FATAL_FAILURE(prepareSpeech(sentence));
    const std::vector<int16_t>& samples = speech[sentence];
    ASSERT_TRUE(player.play(samples, 0.5));
    ASSERT_TRUE(pumpUntil([&] { return player.finished(); }, 30s));
    ASSERT_TRUE(player.succeeded());
    spokenSamples = samples.size();
    // The sound server hands the pipe's audio on with a delay of its own: the user is done speaking
    // once the recording holds all of it.
    const auto heard = [&] {
      const auto capture = app->controller.recorder().session();
      return capture && static_cast<size_t>(capture->progress().samples) >= spokenSamples + 16000 * 4 / 10;
    };
    ASSERT_TRUE(pumpUntil(heard, 15s)) << "the recording never received the speech";
  }

  // The window the user dictates into, in front, and the application started and ready.
  void startInFrontOf(PasteWindow& target) {
    ASSERT_NO_FATAL_FAILURE(requireDesktop());
    ASSERT_TRUE(target.start(QStringLiteral("dictation target")));
    ASSERT_TRUE(desktop.waitForFront(target.pid()));
    ASSERT_NO_FATAL_FAILURE(startApplication());
  }

  // The user holds the dictation key, says `sentence` and lets go.
  void holdKeyAndSay(const std::string& sentence) {
    ASSERT_TRUE(keys.press(keycode::rightOption));
    ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
    ASSERT_NO_FATAL_FAILURE(say(sentence));
    ASSERT_TRUE(keys.release(keycode::rightOption));
  }

  // The field of a window as the accessibility bus shows it.
  static std::string fieldText(const PasteWindow& window) {
    return atspiFieldText(window.pid(), "field").value_or("<field not on the accessibility bus>");
  }

  // The history as it is on disk once the application's writes have landed, read by a store of its own.
  std::vector<HistoryEntry> savedHistory() const {
    if (app) app->services.history.store().flush();
    return HistoryStore(folder.path() / "history").entries();
  }

  // The entry's audio file is a 16 kHz mono float WAV holding at least what was said.
  void expectSpeechWav(const HistoryEntry& entry) const {
    ASSERT_TRUE(entry.hasAudio);
    if (app) app->services.history.store().flush();
    QFile file(QString::fromStdString(HistoryStore(folder.path() / "history").audioPath(entry.id).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray wav = file.readAll();
    ASSERT_GE(wav.size(), 44);
    EXPECT_TRUE(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE");
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::memcpy(&format, wav.constData() + 20, 2);
    std::memcpy(&channels, wav.constData() + 22, 2);
    std::memcpy(&rate, wav.constData() + 24, 4);
    EXPECT_EQ(format, 3);  // IEEE float
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 16000U);
    EXPECT_GE(static_cast<size_t>(wav.size() - 44) / 4, spokenSamples) << "the recording is shorter than the speech";
  }

  HeadlessDesktop desktop;
  XTestKeys keys;
  PipeSourcePlayer player;
  TempDir folder{"kve2e"};
  ScriptedHttpServer server;
  std::unique_ptr<DesktopApplication> app;
  std::map<std::string, std::vector<int16_t>> speech;
  size_t spokenSamples = 0;
};

}  // namespace koravo::test
