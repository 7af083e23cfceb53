// A dictation session of the composed application on the real desktop backends under the headless
// environment: an XTest hold of
// right Alt (the push-to-talk key) starts a PulseAudio capture of the pipe source and a PocketSphinx
// session; speech played into the pipe gives partial text; releasing the key ends the session. The
// controller's own timers run in virtual time; the test waits only for X, the sound server and the
// recognizer.
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/log/debug_log.h"
#include "app/dictation/dictation_controller.h"
#include "koravo-voice/application.h"
#include "platform/fake/forwarding_platform.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "platform/linux/x11/x11_key_monitor.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/integration/speech/spoken_sentences.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;
using State = DictationController::State;

// The desktop's own backends, with the controller's time in the test's hands: the key monitor stamps
// its events on that same virtual timeline.
class SessionPlatform final : public fake::ForwardingPlatform {
 public:
  SessionPlatform() : keys_(scheduler_) {}

  Scheduler& scheduler() override { return scheduler_; }
  KeyMonitor& keyMonitor() override { return keys_; }

  ManualScheduler& clock() { return scheduler_; }

 protected:
  Platform& inner() override { return linux_; }

 private:
  ManualScheduler scheduler_;
  LinuxPlatform linux_;
  X11KeyMonitor keys_;
};

Display* connectToDisplay() {
  if (std::getenv("DISPLAY") == nullptr) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = 20s) {
  return pumpUntil(done, patience);
}

std::set<std::string> words(const std::string& text) {
  std::string cleaned;
  for (char c : text) cleaned += std::isalpha(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : ' ';
  std::istringstream in(cleaned);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// 16 kHz speech as the pipe source wants it: s16le mono at 48 kHz.
std::vector<int16_t> at48k(const std::vector<int16_t>& samples) {
  std::vector<int16_t> out;
  out.reserve(samples.size() * 3);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int next = i + 1 < samples.size() ? samples[i + 1] : samples[i];
    for (int k = 0; k < 3; ++k) out.push_back(static_cast<int16_t>(samples[i] + (next - samples[i]) * k / 3));
  }
  return out;
}

bool writePipe(const char* path, const std::vector<int16_t>& samples) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  size_t left = samples.size() * sizeof(int16_t);
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, bytes, left);
    if (n <= 0) {
      ok = false;
      break;
    }
    bytes += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

TEST(DictationSessionIntegration, HoldingRightAltRecordsAndRecognisesThePipeSource) {
  Display* display = connectToDisplay();
  requireService(display != nullptr, "X display (run under scripts/test-env)");
  const char* pipePath = std::getenv("KORAVO_TEST_PIPE_SOURCE");
  requireService(pipePath != nullptr && ::access(pipePath, W_OK) == 0, "PulseAudio pipe source (scripts/test-env)");
  requireService(PocketSphinxEngine().hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  const std::string sentence = "Please send the report to the team before Friday.";
  const auto speech = speak(sentence, 0.5);
  ASSERT_TRUE(speech.has_value());

  TempDir dir;
  {
    SessionPlatform platform;
    PrivateStores services(platform, dir.path(), "dictation.session.test");
    services.settings.setLocaleIdentifier("en-US");
    services.settings.setPlaySounds(false);
    fake::FakeSoftwareUpdater updater;
    fake::FakeMetricReports reports;
    ApplicationOverrides overrides;
    overrides.avalonEndpoint = QUrl("http://127.0.0.1:9/");
    Application application(platform, updater, reports, services.stores(), overrides);
    PermissionStatus& permissions = application.permissions();
    permissions.refresh("en-US");
    ASSERT_TRUE(waitUntil([&] { return permissions.snapshot().speechModel.has_value(); }));
    requireService(permissions.snapshot().accessibility, "the AT-SPI bus (scripts/test-env)");
    ASSERT_TRUE(permissions.snapshot().isReady());
    DictationController& controller = application.controller();
    std::vector<std::string> partials;
    QObject::connect(&controller, &DictationController::changed, [&] {
      if (!controller.partialText().empty() &&
          (partials.empty() || partials.back() != controller.partialText())) {
        partials.push_back(controller.partialText());
      }
    });
    controller.start();
    ASSERT_TRUE(controller.isReady());
    ASSERT_TRUE(controller.hotkeys().isMonitoring());
    platform.clock().advance(600ms);  // key events right after the shortcuts were applied are ignored

    const auto keymap = x11::X11KeyboardMap::load(display);
    const auto rightAlt = keymap.xKeycode(keycode::rightOption);
    ASSERT_TRUE(rightAlt.has_value());
    XTestFakeKeyEvent(display, *rightAlt, True, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] { return controller.state() == State::arming; }));
    platform.clock().advance(350ms);  // past the hold threshold, the key still down
    ASSERT_TRUE(waitUntil([&] { return controller.state() == State::recording; }))
        << "capture did not start; last log line: "
        << (services.logLines().empty() ? "" : services.logLines().back());

    std::atomic<bool> written{false};
    std::thread writer([&] { written = writePipe(pipePath, at48k(*speech)); });
    const bool heard = waitUntil([&] { return !words(controller.partialText()).empty(); });
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(heard) << "no partial text";
    // The last writes still sit in the pipe and the sound server when the writer is done: the key goes up
    // once the words have reached the recogniser, as a speaker lets go after the sentence, not at a guess.
    const std::set<std::string> said = words(sentence);
    const auto saidIn = [&](const std::string& text) {
      const std::set<std::string> got = words(text);
      return std::count_if(got.begin(), got.end(), [&](const std::string& w) { return said.count(w) != 0; });
    };
    waitUntil([&] { return saidIn(controller.partialText()) >= 5; });

    XTestFakeKeyEvent(display, *rightAlt, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] { return controller.state() != State::recording; }));
    // The release pipeline runs; with no window to type into, the text ends in the history either way.
    ASSERT_TRUE(waitUntil([&] {
      platform.clock().advance(50ms);
      return controller.state() == State::idle;
    }));
    EXPECT_FALSE(controller.hasRecognitionToken());
    EXPECT_EQ(services.access.owner(), std::nullopt);
    const HistoryStore& history = services.history.store();
    ASSERT_FALSE(history.entries().empty());
    EXPECT_GE(saidIn(history.entries().front().heard), 3) << "heard: " << history.entries().front().heard;
    EXPECT_FALSE(partials.empty());
    controller.stop();
    // Lets the last queued work and timers end, so no suspended coroutine is left behind.
    waitUntil([] { return false; }, 300ms);
    platform.clock().advance(70s);
    waitUntil([] { return false; }, 100ms);
  }
  XCloseDisplay(display);
}

}  // namespace
}  // namespace koravo::test
