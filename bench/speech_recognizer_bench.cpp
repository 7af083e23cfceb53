// Real-time factor of the on-device recognizer (PocketSphinx, en-US) on one core: decoding time divided by
// the length of the audio, for sentences spoken by flite and fed in 100 ms chunks. And the first dictation
// after a start against the later ones: release to final text and words heard, without a stored channel
// estimate and with the one that the previous start's dictation (speech, silence, noise or hum) left; and
// over everyday dictations in several voices, with the estimate of the same voice, another voice or
// another level.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <cstring>
#include <string>
#include <thread>

#include "bench/everyday_dictations.h"
#include "platform/linux/pocketsphinx/cepstral_mean_file.h"
#include "platform/linux/pocketsphinx/channel_mean_bounds.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "tests/integration/speech/spoken_sentences.h"

namespace koravo {
namespace {

void BM_RecognizeSpokenSentences(benchmark::State& state) {
  PocketSphinxEngine engine;
  if (!engine.hasModel() || !test::haveFlite()) {
    state.SkipWithError("needs pocketsphinx-en-us and flite");
    return;
  }
  std::vector<std::vector<int16_t>> audio;
  double seconds = 0;
  for (size_t i = 0; i < 5; ++i) {
    auto samples = test::speak(test::dictationSentences()[i]);
    if (!samples) {
      state.SkipWithError("flite failed");
      return;
    }
    seconds += static_cast<double>(samples->size()) / 16000.0;
    audio.push_back(std::move(*samples));
  }
  engine.prewarm();
  const AudioFormat format{16000, 1, SampleFormat::int16, true, 0};
  double decoding = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    for (const auto& samples : audio) {
      auto session = engine.makeSession("en-US");
      std::string text;
      session->start([&text](const SpeechResult& r) { if (r.isFinal) text += r.text(); },
                     [](const std::optional<std::string>&) {});
      for (size_t at = 0; at < samples.size(); at += 1600) {
        const auto frames = static_cast<uint32_t>(std::min<size_t>(1600, samples.size() - at));
        AudioBuffer chunk(format, frames);
        chunk.setFrameLength(frames);
        std::memcpy(chunk.int16Channel(0), samples.data() + at, frames * 2);
        session->yield(chunk);
      }
      session->finishInput();
      session->finalizeThroughEndOfInput();
      benchmark::DoNotOptimize(text);
    }
    decoding += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  state.counters["real_time_factor"] = decoding / (seconds * static_cast<double>(state.iterations()));
  state.counters["audio_seconds"] = seconds;
}

BENCHMARK(BM_RecognizeSpokenSentences)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Heard {
  std::string text;
  double releaseToTextSeconds = 0;
};

// One dictation as the microphone gives it: 100 ms chunks in real time, released right after the speech;
// timed from the release to the final text.
Heard dictate(PocketSphinxEngine& engine, const std::vector<int16_t>& samples, bool realTime = true,
              const std::string& microphone = "alsa_input.laptop") {
  const AudioFormat format{16000, 1, SampleFormat::int16, true, 0};
  auto session = engine.makeSession("en-US");
  Heard heard;
  session->start([&heard](const SpeechResult& r) { if (r.isFinal) heard.text += r.text(); },
                 [](const std::optional<std::string>&) {});
  session->setInputDevice(microphone);
  auto due = std::chrono::steady_clock::now();
  for (size_t at = 0; at < samples.size(); at += 1600) {
    const auto frames = static_cast<uint32_t>(std::min<size_t>(1600, samples.size() - at));
    AudioBuffer chunk(format, frames);
    chunk.setFrameLength(frames);
    std::memcpy(chunk.int16Channel(0), samples.data() + at, frames * 2);
    due += std::chrono::microseconds(frames * 1'000'000 / 16000);
    if (realTime) std::this_thread::sleep_until(due);
    session->yield(chunk);
  }
  const auto released = std::chrono::steady_clock::now();
  session->finishInput();
  session->finalizeThroughEndOfInput();
  heard.releaseToTextSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
  return heard;
}

// Three starts (a fresh engine each, its decoder loaded ahead as the application does), each dictating
// the same recording three times. Argument 0: the dictation or the edit instruction; argument 1: what one
// unmeasured start before them left in the channel estimate's file: 0 no file kept at all, 1 the same
// speech, 2 three seconds of a muted microphone, 3 of loud noise, 4 of mains hum, 5 a file of 999s.
void BM_FirstDictationAfterStart(benchmark::State& state) {
  const char* sentence = state.range(0) == 0 ? "Please send the report to the team before Friday."
                                             : "Capitalize everything.";
  const int64_t before = state.range(1);
  if (!PocketSphinxEngine().hasModel() || !test::haveFlite()) {
    state.SkipWithError("needs pocketsphinx-en-us and flite");
    return;
  }
  auto spoken = test::speak(sentence);
  if (!spoken) {
    state.SkipWithError("flite failed");
    return;
  }
  spoken->resize(spoken->size() - 16000 / 4);  // 50 ms of the trailing silence left
  QTemporaryDir state_dir;
  const std::filesystem::path meanFile =
      before != 0 ? std::filesystem::path(state_dir.filePath("speech-channel-mean").toStdString()) : std::filesystem::path();
  if (before == 5) {
    std::ofstream(meanFile) << "999,999,999,999,999,999,999,999,999,999,999,999,999\n";
  } else if (before != 0) {
    PocketSphinxEngine first(PocketSphinxEngine::kDefaultModelFolder, meanFile);
    first.prewarm();
    dictate(first, before == 1   ? *spoken
                   : before == 2 ? test::silence(3)
                   : before == 3 ? test::loudNoise(3)
                                 : test::mainsHum(3));
  }
  double firsts = 0;
  double laters = 0;
  int starts = 0;
  int laterCount = 0;
  int firstHeardAsLater = 0;
  int firstRight = 0;
  for (auto _ : state) {
    for (int start = 0; start < 3; ++start) {
      PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
      engine.prewarm();
      const Heard first = dictate(engine, *spoken);
      firsts += first.releaseToTextSeconds;
      ++starts;
      if (test::words(first.text) == test::words(sentence)) ++firstRight;
      bool same = true;
      for (int later = 0; later < 2; ++later) {
        const Heard next = dictate(engine, *spoken);
        laters += next.releaseToTextSeconds;
        ++laterCount;
        same = same && test::words(next.text) == test::words(first.text);
      }
      if (same) ++firstHeardAsLater;
    }
  }
  const double first = firsts / starts;
  const double later = laters / laterCount;
  state.counters["first_ms"] = first * 1000;
  state.counters["later_ms"] = later * 1000;
  state.counters["first_per_later"] = first / later;
  state.counters["first_heard_as_later"] = static_cast<double>(firstHeardAsLater) / starts;
  state.counters["first_words_right"] = static_cast<double>(firstRight) / starts;
}

BENCHMARK(BM_FirstDictationAfterStart)
    ->ArgNames({"edit", "before"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The first dictation after a start over everyday dictations of mail and notes (bench/everyday_dictations.h),
// as a user meets it: each start is a fresh engine that finds the file a previous start left, dictates
// its sentence first and the next sentence later. Each microphone is a device of its own (the laptop's,
// a headset, a USB microphone). Conditions (the counters' prefixes): no_file, the very first start, whose
// files the others find; same_voice, the file left by the same speaker's sentence before on the same
// microphone; other_voice, by another voice at the same level on the same microphone (other_voice_quiet:
// both 20 dB quieter); other_level, by the same voice 20 dB apart; device_change, by the same voice on the
// laptop's microphone, now dictating through the headset or the USB microphone; band_change and
// tilt_change, the same but named as the same device (a headset's link narrowing, a microphone covered);
// later, the later dictations of the same_voice starts. Each condition's twice_errors are what its starts
// make decoded twice (their no_file starts). Argument real_time 0: every sentence, fed as fast as it is
// decoded (word errors); 1: every sixth, fed in real time (release to text). KORAVO_BENCH_DETAILS names a
// file for a line per start; KORAVO_BENCH_SENTENCE_STEP takes every n-th sentence only, from
// KORAVO_BENCH_SENTENCE_OFFSET (so that runs in parallel share the set).
void BM_FirstUtteranceOfEverydayDictations(benchmark::State& state) {
  const bool realTime = state.range(0) == 1;
  if (!PocketSphinxEngine().hasModel() || !test::haveFlite()) {
    state.SkipWithError("needs pocketsphinx-en-us and flite");
    return;
  }
  const auto& sentences = bench::everydaySentences();
  const auto& voices = bench::everydayVoices();
  size_t step = realTime ? 6 : 1;
  size_t offset = 0;
  if (const char* given = std::getenv("KORAVO_BENCH_SENTENCE_STEP")) step = std::max<size_t>(1, std::strtoul(given, nullptr, 10));
  if (const char* given = std::getenv("KORAVO_BENCH_SENTENCE_OFFSET")) offset = std::strtoul(given, nullptr, 10) % step;
  std::vector<size_t> chosen;
  for (size_t i = offset; i < sentences.size(); i += step) chosen.push_back(i);
  const size_t count = chosen.size();
  std::vector<std::vector<std::vector<int16_t>>> audio(voices.size());
  for (size_t v = 0; v < voices.size(); ++v) {
    for (const size_t i : chosen) {
      auto samples = bench::speakAs(voices[v], sentences[i]);
      if (!samples) {
        state.SkipWithError("flite failed");
        return;
      }
      audio[v].push_back(std::move(*samples));
    }
  }
  using bench::Microphone;
  const auto device = [&](Microphone microphone) -> std::string {
    return microphone == Microphone::full     ? "alsa_input.laptop"
           : microphone == Microphone::narrow ? "bluez_input.headset"
                                              : "alsa_input.usb-microphone";
  };
  const auto find = [&](auto&& wanted) -> std::optional<size_t> {
    for (size_t w = 0; w < voices.size(); ++w) {
      if (wanted(voices[w])) return w;
    }
    return std::nullopt;
  };
  const auto otherVoice = [&](size_t v) -> std::optional<size_t> {
    for (size_t n = 1; n < voices.size(); ++n) {
      const size_t w = (v + n) % voices.size();
      if (std::strcmp(voices[w].flite, voices[v].flite) != 0 && voices[w].level == voices[v].level &&
          voices[w].microphone == voices[v].microphone) {
        return w;
      }
    }
    return std::nullopt;
  };
  const auto otherLevel = [&](size_t v) {
    return find([&](const bench::Voice& w) {
      return std::strcmp(w.flite, voices[v].flite) == 0 && w.level != voices[v].level && w.microphone == voices[v].microphone;
    });
  };
  // The same voice through the laptop's microphone, for a speaker on another one.
  const auto onTheLaptop = [&](size_t v) -> std::optional<size_t> {
    if (voices[v].microphone == Microphone::full) return std::nullopt;
    return find([&](const bench::Voice& w) {
      return std::strcmp(w.flite, voices[v].flite) == 0 && w.level == voices[v].level && w.microphone == Microphone::full;
    });
  };
  using Mean = std::optional<std::vector<float>>;
  // What each no_file start stored after its first dictation, and each dictation's own mean.
  std::vector<std::vector<Mean>> stored(voices.size(), std::vector<Mean>(count));
  std::vector<std::vector<Mean>> own(voices.size(), std::vector<Mean>(count));
  {
    PocketSphinxEngine plain;
    ps_decoder_s* decoder = plain.acquireDecoder();
    for (size_t v = 0; v < voices.size(); ++v) {
      for (size_t k = 0; k < count; ++k) own[v][k] = PocketSphinxEngine::meanOf(decoder, audio[v][k]);
    }
    plain.releaseDecoder(decoder);
  }

  QTemporaryDir dir;
  const std::filesystem::path meanFile = dir.filePath("speech-channel-mean").toStdString();
  std::ofstream details;
  if (const char* path = std::getenv("KORAVO_BENCH_DETAILS")) {
    details.open(path);
    details << "condition\tvoice\tsentence\tstored_from\tsame_device\tshape_distance\tlevel_difference\terrors\twords"
               "\tdecoded_twice\tfirst_ms\tlater_errors\tlater_words\tlater_ms\tstored_mean\town_mean\n";
  }
  struct Tally {
    size_t starts = 0;
    size_t errors = 0;
    size_t twiceErrors = 0;
    size_t words = 0;
    size_t twice = 0;
    size_t laterErrors = 0;
    size_t laterWords = 0;
    double firstSeconds = 0;
    double laterSeconds = 0;
  };
  std::vector<std::vector<std::string>> firstText(voices.size(), std::vector<std::string>(count));
  std::vector<std::vector<std::string>> laterText(voices.size(), std::vector<std::string>(count));
  std::vector<std::vector<size_t>> noFileErrors(voices.size(), std::vector<size_t>(count));
  std::vector<size_t> sameFirstErrors(voices.size());
  std::vector<size_t> sameLaterErrors(voices.size());
  const auto joined = [](const Mean& mean) {
    std::string text;
    for (size_t i = 0; mean && i < mean->size(); ++i) {
      if (i > 0) text += ',';
      text += std::to_string((*mean)[i]);
    }
    return text;
  };
  // One start of voice v: the file as the start of `from` left it (none without), named as heard on the
  // same device or on the laptop's; sentence k first and the next one later.
  const auto start = [&](const char* condition, size_t v, size_t k, std::optional<size_t> from, bool sameDevice,
                         Tally& tally) {
    std::error_code ignored;
    std::filesystem::remove(meanFile, ignored);
    const size_t previous = (k + count - 1) % count;
    const Mean* found = from ? &stored[*from][previous] : nullptr;
    const std::string recordedOn = device(voices[v].microphone);
    if (found != nullptr) {
      if (!*found) return;  // that start stored nothing
      const std::string heardOn = sameDevice ? recordedOn : device(Microphone::full);
      CepstralMeanFile::write(meanFile, {CepstralMeanFile::microphoneTag(heardOn), **found});
    }
    PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
    engine.prewarm();
    const Heard first = dictate(engine, audio[v][k], realTime, recordedOn);
    const bool twice = engine.secondDecodes() > 0;
    if (!from) {
      const auto kept = CepstralMeanFile::read(meanFile, 13).estimate;
      if (kept) stored[v][k] = kept->mean;
    }
    const size_t next = (k + 1) % count;
    const Heard later = dictate(engine, audio[v][next], realTime, recordedOn);
    const auto reference = test::words(sentences[chosen[k]]);
    const auto laterReference = test::words(sentences[chosen[next]]);
    const size_t errors = test::editDistance(reference, test::words(first.text));
    const size_t laterErrors = test::editDistance(laterReference, test::words(later.text));
    if (!from) noFileErrors[v][k] = errors;
    ++tally.starts;
    tally.errors += errors;
    tally.twiceErrors += noFileErrors[v][k];
    tally.words += reference.size();
    tally.twice += twice ? 1 : 0;
    tally.laterErrors += laterErrors;
    tally.laterWords += laterReference.size();
    tally.firstSeconds += first.releaseToTextSeconds;
    tally.laterSeconds += later.releaseToTextSeconds;
    if (std::strcmp(condition, "same_voice") == 0) {
      firstText[v][k] = first.text;
      laterText[v][next] = later.text;
      sameFirstErrors[v] += errors;
      sameLaterErrors[v] += laterErrors;
    }
    if (details.is_open()) {
      const bool compared = found != nullptr && own[v][k].has_value();
      details << condition << '\t' << voices[v].name << '\t' << chosen[k] << '\t' << (from ? voices[*from].name : "")
              << '\t' << sameDevice << '\t'
              << (compared ? ChannelMeanBounds::shapeDistance(**found, *own[v][k]) : -1.0F) << '\t'
              << (compared ? ChannelMeanBounds::levelDifference(**found, *own[v][k]) : -1.0F) << '\t' << errors
              << '\t' << reference.size() << '\t' << twice << '\t' << first.releaseToTextSeconds * 1000 << '\t'
              << laterErrors << '\t' << laterReference.size() << '\t' << later.releaseToTextSeconds * 1000 << '\t'
              << (found != nullptr ? joined(*found) : "") << '\t' << joined(own[v][k]) << std::endl;
    }
  };

  Tally noFile;
  Tally sameVoice;
  Tally otherVoices;
  Tally otherQuietVoices;
  Tally otherLevels;
  Tally deviceChanges;
  Tally bandChanges;
  Tally tiltChanges;
  size_t firstAsLater = 0;
  for (auto _ : state) {
    for (size_t v = 0; v < voices.size(); ++v) {
      for (size_t k = 0; k < count; ++k) start("no_file", v, k, std::nullopt, true, noFile);
    }
    for (size_t v = 0; v < voices.size(); ++v) {
      for (size_t k = 0; k < count; ++k) start("same_voice", v, k, v, true, sameVoice);
    }
    for (size_t v = 0; v < voices.size(); ++v) {
      for (size_t k = 0; k < count; ++k) {
        if (!firstText[v][k].empty() && test::words(firstText[v][k]) == test::words(laterText[v][k])) ++firstAsLater;
      }
    }
    for (size_t v = 0; v < voices.size(); ++v) {
      const auto w = otherVoice(v);
      const bool quiet = voices[v].level < 1;
      for (size_t k = 0; w && k < count; ++k) {
        start(quiet ? "other_voice_quiet" : "other_voice", v, k, *w, true, quiet ? otherQuietVoices : otherVoices);
      }
    }
    for (size_t v = 0; v < voices.size(); ++v) {
      const auto w = otherLevel(v);
      for (size_t k = 0; w && k < count; ++k) start("other_level", v, k, *w, true, otherLevels);
    }
    for (size_t v = 0; v < voices.size(); ++v) {
      const auto w = onTheLaptop(v);
      for (size_t k = 0; w && k < count; ++k) start("device_change", v, k, *w, false, deviceChanges);
    }
    for (size_t v = 0; v < voices.size(); ++v) {
      const auto w = onTheLaptop(v);
      const bool narrow = voices[v].microphone == Microphone::narrow;
      for (size_t k = 0; w && k < count; ++k) {
        start(narrow ? "band_change" : "tilt_change", v, k, *w, true, narrow ? bandChanges : tiltChanges);
      }
    }
  }

  const auto report = [&state](const std::string& name, const Tally& tally) {
    state.counters[name + "_starts"] = static_cast<double>(tally.starts);
    state.counters[name + "_errors"] = static_cast<double>(tally.errors);
    state.counters[name + "_twice_errors"] = static_cast<double>(tally.twiceErrors);
    state.counters[name + "_words"] = static_cast<double>(tally.words);
    state.counters[name + "_twice"] = static_cast<double>(tally.twice);
    state.counters[name + "_first_ms"] = tally.firstSeconds * 1000 / static_cast<double>(std::max<size_t>(1, tally.starts));
    state.counters[name + "_first_per_later"] = tally.firstSeconds / tally.laterSeconds;
  };
  report("no_file", noFile);
  report("same_voice", sameVoice);
  report("other_voice", otherVoices);
  report("other_voice_quiet", otherQuietVoices);
  report("other_level", otherLevels);
  report("device_change", deviceChanges);
  report("band_change", bandChanges);
  report("tilt_change", tiltChanges);
  state.counters["later_errors"] = static_cast<double>(sameVoice.laterErrors);
  state.counters["later_words"] = static_cast<double>(sameVoice.laterWords);
  state.counters["later_ms"] = sameVoice.laterSeconds * 1000 / static_cast<double>(std::max<size_t>(1, sameVoice.starts));
  state.counters["same_voice_first_as_later"] = static_cast<double>(firstAsLater);
  for (size_t v = 0; v < voices.size(); ++v) {
    std::string name = voices[v].name;
    std::replace(name.begin(), name.end(), ' ', '_');
    state.counters["same_voice_" + name + "_first_errors"] = static_cast<double>(sameFirstErrors[v]);
    state.counters["same_voice_" + name + "_later_errors"] = static_cast<double>(sameLaterErrors[v]);
  }
}

BENCHMARK(BM_FirstUtteranceOfEverydayDictations)
    ->ArgNames({"real_time"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace koravo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // flite runs through QProcess
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
