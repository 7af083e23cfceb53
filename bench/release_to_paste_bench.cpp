// From the release of the push-to-talk key to the text handed to the paste service, in rules-only
// mode with a 200-term dictionary: the dictation controller over the fake platform, the recognizer's
// final result already in (scripted engine), the real recorder, recognizer session, rule formatter and
// paste service. Each iteration times one release of a 200-character English or Japanese dictation;
// the press, the speech and the end of the session around it are not timed. Run it on one core:
//   taskset -c 2 build-bench/bench/release_to_paste_bench --benchmark_repetitions=5
#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/text/utf8.h"
#include "app/audio/audio_recorder.h"
#include "app/dictation/dictation_controller.h"
#include "app/permissions/permission_status.h"
#include "bench/dictionary_of_200_terms.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/forwarding_platform.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace koravo {
namespace {

using Clock = std::chrono::steady_clock;
using State = DictationController::State;
using namespace std::chrono_literals;

// Exactly 200 user-perceived characters each, with fillers, a self-correction and dictionary terms.
const std::string kEnglish =
    "Um, so the post gres migration is, like, almost done, and the cotlin service needs two, no, three "
    "more days before we deploy it to cube netes. Uh, please ping the team on slack about the gira tickets.";
const std::string kJapanese =
    "えーと、来週の予定ですが、月曜日は田中太郎さんとの定例、火曜日は鈴木花子さんとレビュー、水曜日は高橋健一さんと設計の相談です。"
    "あの、木曜日は、なんか、まだ決まっていません。金曜日は新宿御苑で、えー、チームのランチ会を予定しています。"
    "参加できるかどうか、明日の17時、いや違う、18時までに返事をください。"
    "まあ、遅れる場合はアバロンのチャットで連絡してください。よろしくお願いします。以上です。それでは";

// The front application's activation is the first thing the paste service does with a text it was
// handed: its time is the end of the measured road.
class StampedFrontApp final : public FrontAppPort {
 public:
  explicit StampedFrontApp(FrontAppPort& inner) : inner_(inner) {}
  std::optional<FrontApp> frontmost() override { return inner_.frontmost(); }
  bool isRunning(pid_t pid) override { return inner_.isRunning(pid); }
  void activate(const FrontApp& app) override {
    if (!handedOver) handedOver = Clock::now();
    inner_.activate(app);
  }
  std::optional<Clock::time_point> handedOver;

 private:
  FrontAppPort& inner_;
};

class StampedPlatform final : public fake::ForwardingPlatform {
 public:
  explicit StampedPlatform(fake::FakePlatform& inner) : inner_(inner), front(inner.front) {}
  FrontAppPort& frontApp() override { return front; }

 protected:
  Platform& inner() override { return inner_; }

 private:
  fake::FakePlatform& inner_;

 public:
  StampedFrontApp front;
};

class Session {
 public:
  explicit Session(const std::string& locale) {
    services_ = std::make_unique<test::PrivateStores>(
        platform_, std::filesystem::path(folder_.path().toStdString()), "bench.release" + locale);
    TandelSettings& settings = services_->settings;
    settings.setLocaleIdentifier(locale);
    settings.setMode(TranscriptionMode::fast);
    settings.setKeepHistoryAudio(false);
    std::vector<DictionaryEntry> dictionary;
    for (const VocabularyTerm& term : bench::dictionaryOf200Terms()) {
      dictionary.push_back(DictionaryEntry{Uuid::random(), term.surface, term.aliases});
    }
    settings.setDictionary(dictionary);
    fake_.speech.installed = {"en-US", "ja-JP"};  // a recognizer for either language on the device
    fake_.speech.scriptSessions([](test::ScriptedSpeechSession& s) { s.endOnFinalize = true; });
    fake_.front.setFront(FrontApp{4242, std::string("org.example.Editor"), "Editor", 7});
    fake_.front.setRunning(4242, true);
    fake_.fields.addField(4242);
    permissions_ = makePermissionStatus(platform_, services_->stores(), {});
    // The application's services; nothing is logged on the measured road.
    DictationController::Services services = dictationServices(
        services_->stores(), *permissions_, QUrl("http://127.0.0.1:9/v1/audio/transcriptions"), {});
    services.log = {};
    services.detailedLogging = [] { return false; };
    services.hotkeyLogging = {};
    controller_ = std::make_unique<DictationController>(platform_, std::move(services));
    permissions_->refresh(locale);
    pumpUntil([&] { return permissions_->snapshot().speechModel.has_value(); });
    controller_->start();
    if (!controller_->isReady()) {
      std::cerr << "the controller never became ready for " << locale << "\n";
      std::abort();
    }
  }

  // One dictation of `text`; returns the time from the key release to the text handed to the paste
  // service, or none when the road never got there.
  std::optional<Clock::duration> dictate(const std::string& text) {
    fake_.keys.pressed.insert(keycode::rightOption);
    controller_->handlePress(true, std::nullopt);
    controller_->beginPushToTalk();
    if (!pumpUntil([&] { return controller_->state() == State::recording; })) return std::nullopt;
    auto engine = fake_.audio.lastEngine();
    AudioBuffer voice(engine->inputFormat(), 4800);
    voice.setFrameLength(4800);
    for (uint32_t i = 0; i < 4800; ++i) voice.floatChannel(0)[i] = (i % 2 == 0) ? 0.2F : -0.2F;
    engine->feed(voice);
    fake_.speech.lastSession()->deliver(SpeechResult{{SpeechRun{text, std::nullopt, std::nullopt}}, true});
    pumpUntil([&] { return false; }, 0ms);

    platform_.front.handedOver.reset();
    const auto released = Clock::now();
    fake_.keys.pressed.erase(keycode::rightOption);
    controller_->handleRelease();
    // Spinning, not sleeping: the road hops to the capture worker and back.
    while (!platform_.front.handedOver && Clock::now() - released < 5s) {
      QCoreApplication::processEvents();
      controller_->recorder().worker().drain();
    }
    const auto handed = platform_.front.handedOver;
    settle();
    if (!handed) return std::nullopt;
    return *handed - released;
  }

 private:
  bool pumpUntil(const std::function<bool()>& done, Clock::duration patience = 3s) {
    const auto deadline = Clock::now() + patience;
    do {
      QCoreApplication::processEvents();
      if (controller_) controller_->recorder().worker().drain();
    } while (!done() && Clock::now() < deadline);
    return done();
  }
  // The delivery and the end of the session run in virtual time.
  void settle() {
    for (int step = 0; step < 200 && controller_->state() != State::idle; ++step) {
      pumpUntil([&] { return controller_->state() == State::idle; }, 1ms);
      scheduler_.advance(50ms);
    }
    scheduler_.advance(10s);
    pumpUntil([] { return false; }, 0ms);
  }

  QTemporaryDir folder_;
  test::ManualScheduler scheduler_;
  fake::FakePlatform fake_{scheduler_};
  StampedPlatform platform_{fake_};
  std::unique_ptr<test::PrivateStores> services_;
  std::unique_ptr<PermissionStatus> permissions_;
  std::unique_ptr<DictationController> controller_;
};

void runReleases(benchmark::State& state, const std::string& locale, const std::string& text) {
  if (text::graphemeCount(text) != 200) {
    state.SkipWithError("the transcript is not 200 characters long");
    return;
  }
  Session session(locale);
  session.dictate(text);  // loads the spell checker, the tokenizer and the dictionaries
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto elapsed = session.dictate(text);
    if (!elapsed) {
      state.SkipWithError("the text never reached the paste service");
      return;
    }
    seconds.push_back(std::chrono::duration<double>(*elapsed).count());
    state.SetIterationTime(seconds.back());
  }
  std::sort(seconds.begin(), seconds.end());
  state.counters["median_ms"] = seconds[seconds.size() / 2] * 1000;
  state.counters["p90_ms"] = seconds[seconds.size() * 9 / 10] * 1000;
}

void BM_ReleaseToPasteEnglish200(benchmark::State& state) { runReleases(state, "en-US", kEnglish); }
BENCHMARK(BM_ReleaseToPasteEnglish200)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_ReleaseToPasteJapanese200(benchmark::State& state) { runReleases(state, "ja-JP", kJapanese); }
BENCHMARK(BM_ReleaseToPasteJapanese200)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
}  // namespace koravo

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
