// Time to deliver 200 characters into a real Qt window by each road (accessibility insert, typed keys
// of mixed Japanese and English or of plain ASCII, clipboard paste), from the call until the window shows the whole text and the road reported back
// (the accessibility road includes its 0.03 s check, the keys road its 3 ms per character). Needs an X11 desktop with the
// AT-SPI bus:  scripts/test-env build/bench/paste_delivery_bench
#include "app/insertion/paste_service.h"
#include "platform/linux/atspi/atspi_bus_switch.h"
#include "platform/linux/atspi/atspi_text_field_access.h"
#include "platform/linux/clipboard/qt_paste_clipboard.h"
#include "platform/linux/x11/ewmh_front_app.h"
#include "platform/linux/x11/x11_key_poster.h"
#include "platform/linux/x11/xtest_paste_keyboard.h"
#include "tests/integration/paste/paste_window.h"
#include "platform/linux/qt/qt_scheduler.h"

#include <QApplication>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace koravo {
namespace {

using test::pumpUntil;

// 200 user-perceived characters, Japanese and English mixed.
std::string twoHundredMixedCharacters() {
  const std::string pattern = "音声入力でtextを届ける。";  // 14 characters
  std::string text;
  std::size_t count = 0;
  while (count + 14 <= 196) {
    text += pattern;
    count += 14;
  }
  return text + "abcd";
}

// 200 ASCII characters: upper and lower case, digits and punctuation, more distinct ones than a
// keyboard has keys left over.
std::string twoHundredAsciiCharacters() {
  const std::string pattern = "The quick brown fox jumps over the lazy dog; PACK MY BOX (5 dozen) 1234?! ";
  std::string text;
  while (text.size() < 200) text += pattern;
  return text.substr(0, 200);
}

struct Desk {
  std::unique_ptr<QApplication> app;
  QProcess windowManager;
  std::unique_ptr<EwmhFrontApp> front;
  std::unique_ptr<AtspiTextFieldAccess> ax;
  std::unique_ptr<X11KeyPoster> poster;
  std::unique_ptr<XTestPasteKeyboard> keyboard;
  std::unique_ptr<QtPasteClipboard> clipboard;
  std::unique_ptr<QtScheduler> scheduler;
  std::unique_ptr<PasteService> service;
  std::unique_ptr<test::PasteWindow> window;
  std::string problem;

  Desk() {
    if (std::getenv("DISPLAY") == nullptr) {
      problem = "no X display (run under scripts/test-env)";
      return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (std::getenv("KORAVO_TEST_BINARY_DIR") == nullptr) {
      // The benchmark lives in <build>/bench, the window program in <build>/tests.
      char self[4096] = {};
      const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
      std::string dir(self, n > 0 ? static_cast<std::size_t>(n) : 0);
      dir = dir.substr(0, dir.rfind('/'));
      setenv("KORAVO_TEST_BINARY_DIR", (dir + "/..").c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "paste_delivery_bench";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    front = std::make_unique<EwmhFrontApp>();
    if (!front->available()) {
      windowManager.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {QStringLiteral("--sm-disable")});
      pumpUntil([this] { return front->available(); }, std::chrono::seconds(10));
    }
    AtspiBusSwitch().turnOn();
    ax = std::make_unique<AtspiTextFieldAccess>();
    poster = std::make_unique<X11KeyPoster>();
    keyboard = std::make_unique<XTestPasteKeyboard>(*poster);
    clipboard = std::make_unique<QtPasteClipboard>();
    scheduler = std::make_unique<QtScheduler>();
    service = std::make_unique<PasteService>(*front, *ax, *keyboard, *clipboard, *scheduler,
                                             [](PasteService::LogLevel, const std::string&) {});
    window = std::make_unique<test::PasteWindow>();
    if (!window->start(QStringLiteral("paste bench"))) {
      problem = "the paste target window did not start";
      return;
    }
    const bool ready = pumpUntil(
        [this] {
          const auto f = front->frontmost();
          return f && f->pid == window->pid() && ax->focusedElement(window->pid()) != nullptr;
        },
        std::chrono::seconds(15));
    if (!ready) problem = "the window never came to the front with a focused field on the AT-SPI bus";
  }
  ~Desk() {
    window.reset();
    if (windowManager.state() != QProcess::NotRunning) {
      windowManager.kill();
      windowManager.waitForFinished(3000);
    }
  }
};

Desk& desk() {
  static Desk d;
  return d;
}

enum Road { kAccessibility, kKeys, kClipboard };
enum Text { kMixed, kAscii };

void BM_Deliver200Characters(benchmark::State& state) {
  Desk& d = desk();
  if (!d.problem.empty()) {
    state.SkipWithError(d.problem.c_str());
    return;
  }
  const std::string text = state.range(1) == kAscii ? twoHundredAsciiCharacters() : twoHundredMixedCharacters();
  const auto target = d.service->frontmostTarget();
  if (!target) {
    state.SkipWithError("no front window");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    d.window->clear();
    state.ResumeTiming();
    std::optional<PasteResult> result;
    auto done = [&](PasteResult r) { result = r; };
    switch (state.range(0)) {
      case kAccessibility:
        d.service->insertViaAccessibility(text, target->pid, [&](bool ok) {
          result = ok ? PasteResult::ok : PasteResult::unconfirmed;
        });
        break;
      case kKeys: d.service->typeText(text, target->pid, done); break;
      case kClipboard: d.service->pasteViaClipboard(text, *target, done); break;
    }
    const bool arrived = d.window->waitForText(text, std::chrono::seconds(30));
    pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(30));
    state.PauseTiming();
    // Let a clipboard restore happen before the next delivery.
    pumpUntil([] { return false; }, std::chrono::milliseconds(450));
    state.ResumeTiming();
    if (!arrived || result != PasteResult::ok) {
      state.SkipWithError("the text did not arrive");
      break;
    }
  }
}

BENCHMARK(BM_Deliver200Characters)
    ->ArgNames({"road", "ascii"})
    ->Args({kAccessibility, kMixed})
    ->Args({kKeys, kMixed})
    ->Args({kKeys, kAscii})
    ->Args({kClipboard, kMixed})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koravo
