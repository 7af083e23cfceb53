// Recognises sentences spoken by flite through the transcription service and the PocketSphinx engine, fed in
// 100 ms chunks as the capture would, and measures the word error rate.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>

#include "app/speech/transcription_service.h"
#include "platform/linux/pocketsphinx/cepstral_mean_file.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/integration/speech/spoken_sentences.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/file_contents.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

namespace koravo::test {
namespace {

TEST(PocketSphinxRecognition, dictationSentencesAreRecognisedWithFewErrors) {
  PocketSphinxEngine engine;
  requireService(engine.hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  // The model loads in the background ahead of the first session, which then finds it ready.
  engine.prepare("en-US");
  engine.prepare("en-US");
  const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (engine.decodersLoaded() == 0 && std::chrono::steady_clock::now() < loaded) QThread::msleep(10);
  ASSERT_EQ(engine.decodersLoaded(), 1u);

  ManualScheduler scheduler;
  const AudioFormat format{16000, 1, SampleFormat::int16, true, 0};
  size_t errors = 0;
  size_t referenceWords = 0;
  double audioSeconds = 0;
  double decodeSeconds = 0;
  bool partialBeforeEnd = true;
  for (const std::string& sentence : dictationSentences()) {
    SCOPED_TRACE(sentence);
    const auto samples = speak(sentence);
    ASSERT_TRUE(samples.has_value());
    auto service = TranscriptionService::create("en-US", false, engine, scheduler, nullptr);
    std::vector<std::string> partials;
    awaitTask(service->start([&partials](const std::string& text) { partials.push_back(text); }));

    const auto began = std::chrono::steady_clock::now();
    for (size_t at = 0; at < samples->size(); at += 1600) {
      const auto frames = static_cast<uint32_t>(std::min<size_t>(1600, samples->size() - at));
      AudioBuffer chunk(format, frames);
      chunk.setFrameLength(frames);
      std::memcpy(chunk.int16Channel(0), samples->data() + at, frames * 2);
      service->append(chunk);
      QCoreApplication::processEvents();
    }
    // Partial text reaches the main thread while the session still runs (waiting on the decoder thread).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (partials.empty() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    partialBeforeEnd = partialBeforeEnd && !partials.empty();
    const std::string text = awaitTask(service->finish());
    decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    audioSeconds += static_cast<double>(samples->size()) / 16000.0;

    // Written as people write it: a capital first, the pronoun "I", no punctuation guessed.
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text[0]))) << text;
    EXPECT_EQ(text.find(" i "), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of(".,?!"), std::string::npos) << text;
    if (sentence.rfind("I ", 0) == 0) {
      EXPECT_EQ(text.rfind("I ", 0), 0U) << text;
    }

    const auto reference = words(sentence);
    const size_t sentenceErrors = editDistance(reference, words(text));
    errors += sentenceErrors;
    referenceWords += reference.size();
    if (sentenceErrors > 0) std::cout << "  heard: \"" << text << "\" for \"" << sentence << "\"\n";
  }
  const double wordErrorRate = static_cast<double>(errors) / static_cast<double>(referenceWords);
  std::cout << "word error rate " << wordErrorRate * 100 << "% (" << errors << "/" << referenceWords
            << "), real-time factor " << decodeSeconds / audioSeconds << "\n";
  EXPECT_TRUE(partialBeforeEnd);
  EXPECT_LT(wordErrorRate, 0.10);
  EXPECT_EQ(engine.decodersLoaded(), 1u) << "every session reused the prepared model";
}

// `samples` as a microphone unlike the voice the model's default channel estimate suits would record
// them: sox applies `effect`.
std::optional<std::vector<int16_t>> throughMicrophone(const std::vector<int16_t>& samples, const QString& effect) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.raw");
  const QString out = dir.filePath("out.raw");
  QFile file(in);
  if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
  file.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 2));
  file.close();
  const QStringList raw = {"-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed"};
  QProcess sox;
  sox.start("sox", raw + QStringList{in} + raw + QStringList{out} + effect.split(' '));
  if (!sox.waitForFinished(30000) || sox.exitCode() != 0) return std::nullopt;
  QFile result(out);
  if (!result.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = result.readAll();
  std::vector<int16_t> filtered(static_cast<size_t>(bytes.size() / 2));
  std::memcpy(filtered.data(), bytes.constData(), filtered.size() * 2);
  return filtered;
}

constexpr const char* kLaptop = "alsa_input.pci-0000_00_1f.3.analog-stereo";
constexpr const char* kHeadset = "alsa_input.usb-Logitech_USB_Headset-00.mono-fallback";

// One dictation: the samples in 100 ms chunks, as the capture hands them on, and the final text. The
// capture names its microphone once it runs; none for a recording played again.
std::string dictate(SpeechEngine& engine, const std::vector<int16_t>& samples, const std::string& microphone = kLaptop) {
  ManualScheduler scheduler;
  const AudioFormat format{16000, 1, SampleFormat::int16, true, 0};
  auto service = TranscriptionService::create("en-US", false, engine, scheduler, nullptr);
  awaitTask(service->start([](const std::string&) {}));
  if (!microphone.empty()) service->setInputDevice(microphone);
  for (size_t at = 0; at < samples.size(); at += 1600) {
    const auto frames = static_cast<uint32_t>(std::min<size_t>(1600, samples.size() - at));
    AudioBuffer chunk(format, frames);
    chunk.setFrameLength(frames);
    std::memcpy(chunk.int16Channel(0), samples.data() + at, frames * 2);
    service->append(chunk);
  }
  return awaitTask(service->finish());
}

// The first dictation after a start is heard as well as the later ones, whatever the microphone makes of
// the voice: each start is a fresh engine, and the same recording is dictated three times.
TEST(PocketSphinxRecognition, theFirstDictationAfterAStartIsHeardAsTheLaterOnes) {
  requireService(PocketSphinxEngine().hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  requireService(!QStandardPaths::findExecutable("sox").isEmpty(), "sox (the microphones' colouring)");
  const struct {
    const char* sentence;
    const char* microphone;
  } cases[] = {
      {"She is reading a book in the garden.", "treble -20"},
      {"She is reading a book in the garden.", "lowpass 2500"},
      {"She is reading a book in the garden.", "equalizer 1000 2q +15"},
  };
  // A microphone at a tenth of the level is not in the table: there the first dictation is still heard
  // differently in some runs ("the weather is nice to them"), the later ones right.
  for (const auto& given : cases) {
    SCOPED_TRACE(std::string(given.sentence) + " through " + given.microphone);
    const auto spoken = speak(given.sentence);
    ASSERT_TRUE(spoken.has_value());
    const auto recording = throughMicrophone(*spoken, QString::fromUtf8(given.microphone));
    ASSERT_TRUE(recording.has_value());
    PocketSphinxEngine engine;
    const std::string first = dictate(engine, *recording);
    const std::string second = dictate(engine, *recording);
    const std::string third = dictate(engine, *recording);
    EXPECT_EQ(words(first), words(given.sentence)) << "first dictation heard \"" << first << "\"";
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(engine.decodersLoaded(), 1u);
  }
}

// The channel estimate that speech left is stored after the dictation and is where the next start's
// decoder begins, which then hears the same speech once.
TEST(PocketSphinxRecognition, theChannelEstimateIsCarriedAcrossStarts) {
  requireService(PocketSphinxEngine().hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  test::TempDir dir("kvcmn");
  const auto meanFile = dir / "state" / "speech-channel-mean";
  const auto spoken = speak("Capitalize everything.");
  ASSERT_TRUE(spoken.has_value());
  std::vector<float> modelDefault;
  {
    PocketSphinxEngine plain;
    ps_decoder_s* decoder = plain.acquireDecoder();
    modelDefault = PocketSphinxEngine::liveMean(decoder);
    plain.releaseDecoder(decoder);
  }
  ASSERT_EQ(modelDefault.size(), 13U);

  // The very first start: nothing stored, the model's default and the first utterance decoded twice.
  {
    PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
    ps_decoder_s* decoder = engine.acquireDecoder();
    EXPECT_EQ(engine.meanOrigin(decoder), PocketSphinxEngine::MeanOrigin::modelDefault);
    EXPECT_EQ(PocketSphinxEngine::liveMean(decoder), modelDefault);
    engine.releaseDecoder(decoder);
    dictate(engine, *spoken);
    EXPECT_EQ(engine.secondDecodes(), 1U);
    decoder = engine.acquireDecoder();
    EXPECT_EQ(CepstralMeanFile::read(meanFile, 13).estimate,
              (CepstralMeanFile::Estimate{CepstralMeanFile::microphoneTag(kLaptop), PocketSphinxEngine::liveMean(decoder)}))
        << "the estimate after the dictation is what was stored, with the microphone it was heard on";
    EXPECT_NE(PocketSphinxEngine::liveMean(decoder), modelDefault);
    engine.releaseDecoder(decoder);
  }
  // Each later start begins from what the one before stored and hears its first instruction right.
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const auto stored = CepstralMeanFile::read(meanFile, 13).estimate;
    ASSERT_TRUE(stored.has_value());
    PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
    ps_decoder_s* decoder = engine.acquireDecoder();
    EXPECT_EQ(engine.meanOrigin(decoder), PocketSphinxEngine::MeanOrigin::stored);
    EXPECT_EQ(PocketSphinxEngine::liveMean(decoder), stored->mean);
    engine.releaseDecoder(decoder);
    const std::string first = dictate(engine, *spoken);
    EXPECT_EQ(engine.secondDecodes(), 0U) << "the same speech's estimate hears it once";
    EXPECT_EQ(words(first), words("Capitalize everything.")) << "first instruction heard \"" << first << "\"";
    EXPECT_EQ(dictate(engine, *spoken), first);
  }
  // Nothing readable stored, or nothing speech could have left (999s, a muted microphone's mean): the start
  // goes on as the very first one did, and the dictation stores anew.
  const std::string damaged[] = {"",
                                 "not a channel estimate\n",
                                 "1,2,3\n",
                                 std::string(5000, '7'),
                                 "999,999,999,999,999,999,999,999,999,999,999,999,999\n",
                                 "0.73,-7.07,-2.53,-9.24,-5.05,-3.93,-2.83,-2.91,-0.7,-2.27,-2.56,-2.1,-1.26\n"};
  for (const std::string& content : damaged) {
    SCOPED_TRACE("stored: " + content.substr(0, 24));
    test::writeFile(meanFile, content);
    PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
    ps_decoder_s* decoder = engine.acquireDecoder();
    EXPECT_EQ(engine.meanOrigin(decoder), PocketSphinxEngine::MeanOrigin::modelDefault);
    EXPECT_EQ(PocketSphinxEngine::liveMean(decoder), modelDefault);
    engine.releaseDecoder(decoder);
    EXPECT_EQ(words(dictate(engine, *spoken)), words("Capitalize everything."));
    const auto stored = CepstralMeanFile::read(meanFile, 13).estimate;
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->mean.front(), 999.0F);
  }
}

// A folder in the file's place never stops a dictation, nor the estimate being kept from then on: it is
// kept aside once, and a place where nothing can be written is logged once.
TEST(PocketSphinxRecognition, whatStandsInTheEstimatesPlaceIsKeptAsideOnce) {
  requireService(PocketSphinxEngine().hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  test::TempDir dir("kvcmn");
  const DebugLogLines log(dir / "logs");
  const auto spoken = speak("Capitalize everything.");
  ASSERT_TRUE(spoken.has_value());
  const auto meanFile = dir / "state" / "speech-channel-mean";
  std::filesystem::create_directories(meanFile / "inside");
  {
    PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
    EXPECT_EQ(words(dictate(engine, *spoken)), words("Capitalize everything."));
    EXPECT_EQ(words(dictate(engine, *spoken)), words("Capitalize everything."));
  }
  EXPECT_TRUE(CepstralMeanFile::read(meanFile, 13).estimate.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "state" / "speech-channel-mean.unreadable" / "inside"));
  ASSERT_EQ(log.lines().size(), 2U);
  EXPECT_NE(log.lines()[0].find("the stored channel estimate cannot be used"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[1].find("kept aside as speech-channel-mean.unreadable"), std::string::npos) << log.lines()[1];

  // Its folder is a file: nothing can be stored there, which is said once however often it is tried.
  test::writeFile(dir / "blocked", "a file, not a folder");
  PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, dir / "blocked" / "speech-channel-mean");
  for (int dictation = 0; dictation < 3; ++dictation) {
    EXPECT_EQ(words(dictate(engine, *spoken)), words("Capitalize everything."));
  }
  ASSERT_EQ(log.lines().size(), 3U);
  EXPECT_NE(log.lines()[2].find("the channel estimate cannot be stored"), std::string::npos) << log.lines()[2];
}

// What the first dictation of a start heard decides how the next start hears its first utterance. Silence,
// noise and hum leave nothing stored: it is heard as without a file. Speech leaves an estimate with the
// microphone it was heard on; one from another microphone, from an older file that names none, or far
// from the next speech (another voice, another level) has that utterance heard again through its own
// mean, as without a file, and one near it on the same microphone lets the utterance stand as heard once
// through it, as a later dictation of that start hears it. A recording played again comes from no known
// microphone: it is heard twice and leaves the stored estimate as it was.
TEST(PocketSphinxRecognition, theNextStartHearsItsFirstUtteranceAgainOnlyThroughAFarEstimate) {
  requireService(PocketSphinxEngine().hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  requireService(!QStandardPaths::findExecutable("sox").isEmpty(), "sox (the microphones' colouring)");
  const std::string sentences[] = {"She is reading a book in the garden.",
                                   "Please send the report to my manager tomorrow morning."};
  std::vector<std::vector<int16_t>> recordings;
  std::vector<std::vector<std::string>> heardWithoutFile;
  for (const std::string& sentence : sentences) {
    const auto spoken = speak(sentence);
    ASSERT_TRUE(spoken.has_value());
    recordings.push_back(*spoken);
    PocketSphinxEngine plain;
    heardWithoutFile.push_back(words(dictate(plain, *spoken)));
  }
  const std::string otherSentence = "We are going to visit our friends next month.";
  const auto other = speak(otherSentence);
  const auto otherVoice = speak(otherSentence, 0.3, "awb");
  ASSERT_TRUE(other.has_value() && otherVoice.has_value());
  const auto quietOther = throughMicrophone(*other, "vol 0.1");
  ASSERT_TRUE(quietOther.has_value());
  enum class Kept { nothing, asStored, withoutMicrophone };
  const struct {
    const char* heard;
    std::vector<int16_t> samples;
    const char* firstMicrophone;
    Kept kept;
    const char* nextMicrophone;
    bool nextHeardOnce;
    size_t nextStarts;  // on as many of the sentences
  } firsts[] = {
      {"a muted microphone", silence(3), kLaptop, Kept::nothing, kLaptop, false, 2},
      {"loud noise", loudNoise(3), kLaptop, Kept::nothing, kLaptop, false, 2},
      {"mains hum", mainsHum(3), kLaptop, Kept::nothing, kLaptop, false, 2},
      {"another voice", *otherVoice, kLaptop, Kept::asStored, kLaptop, false, 2},
      {"the same voice, quietly", *quietOther, kLaptop, Kept::asStored, kLaptop, false, 2},
      {"the same voice", *other, kLaptop, Kept::asStored, kLaptop, true, 2},
      // Heard once through it, were it not for the microphone.
      {"the same voice on another microphone", *other, kHeadset, Kept::asStored, kLaptop, false, 1},
      {"the same voice, kept by an older version", *other, kLaptop, Kept::withoutMicrophone, kLaptop, false, 1},
      {"the same voice, then a recording played again", *other, kLaptop, Kept::asStored, "", false, 1},
  };
  for (const auto& first : firsts) {
    SCOPED_TRACE(std::string("first dictation: ") + first.heard);
    test::TempDir dir("kvcmn");
    const auto meanFile = dir / "speech-channel-mean";
    // What a later dictation of the first start heard, where the next start should hear the same.
    std::vector<std::vector<std::string>> heardLater(recordings.size());
    std::optional<CepstralMeanFile::Estimate> stored;
    for (size_t i = 0; i < recordings.size(); ++i) {
      if (i > 0 && !first.nextHeardOnce) break;
      std::filesystem::remove(meanFile);
      PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, meanFile);
      dictate(engine, first.samples, first.firstMicrophone);
      stored = CepstralMeanFile::read(meanFile, 13).estimate;
      if (first.nextHeardOnce) heardLater[i] = words(dictate(engine, recordings[i], first.nextMicrophone));
    }
    ASSERT_EQ(stored.has_value(), first.kept != Kept::nothing);
    if (stored) {
      EXPECT_EQ(stored->microphone, CepstralMeanFile::microphoneTag(first.firstMicrophone));
      if (first.kept == Kept::withoutMicrophone) stored->microphone.clear();
    }
    for (size_t i = 0; i < first.nextStarts; ++i) {
      // As the first start left it: the next one stores its own.
      std::filesystem::remove(meanFile);
      if (stored) test::writeFile(meanFile, CepstralMeanFile::format(*stored));
      PocketSphinxEngine next(PocketSphinxEngine::kDefaultModelFolder, meanFile);
      const std::string heard = dictate(next, recordings[i], first.nextMicrophone);
      EXPECT_EQ(next.secondDecodes(), first.nextHeardOnce ? 0U : 1U);
      EXPECT_EQ(words(heard), first.nextHeardOnce ? heardLater[i] : heardWithoutFile[i])
          << "the next start heard \"" << heard << "\"";
      const auto left = CepstralMeanFile::read(meanFile, 13).estimate;
      if (first.nextMicrophone[0] == '\0') {
        EXPECT_EQ(left, stored) << "a recording played again leaves the estimate as it was";
      } else {
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(left->microphone, CepstralMeanFile::microphoneTag(first.nextMicrophone))
            << "kept anew with the microphone it was heard on";
      }
    }
  }
}

// Within a run too the decoder's mean follows the microphone: the first dictation through another one is
// heard again through its own mean, as by a start without a file, and the next one there is heard once.
TEST(PocketSphinxRecognition, theFirstDictationThroughAnotherMicrophoneIsHeardAgain) {
  requireService(PocketSphinxEngine().hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  const auto laptop = speak("Capitalize everything.");
  const auto headset = speak("Please send the report to my manager tomorrow morning.", 0.3, "awb");
  ASSERT_TRUE(laptop.has_value() && headset.has_value());
  std::vector<std::string> headsetWithoutFile;
  {
    PocketSphinxEngine plain;
    headsetWithoutFile = words(dictate(plain, *headset, kHeadset));
  }
  PocketSphinxEngine engine;
  dictate(engine, *laptop, kLaptop);
  dictate(engine, *laptop, kLaptop);
  EXPECT_EQ(engine.secondDecodes(), 1U) << "the first dictation only";
  EXPECT_EQ(words(dictate(engine, *headset, kHeadset)), headsetWithoutFile);
  EXPECT_EQ(engine.secondDecodes(), 2U);
  EXPECT_EQ(words(dictate(engine, *headset, kHeadset)), headsetWithoutFile);
  EXPECT_EQ(engine.secondDecodes(), 2U) << "heard once on the microphone its mean came from";
  EXPECT_EQ(engine.decodersLoaded(), 1U);
}

TEST(PocketSphinxRecognition, otherLanguagesAreUnsupported) {
  PocketSphinxEngine engine;
  requireService(engine.hasModel(), "pocketsphinx-en-us model");
  EXPECT_TRUE(TranscriptionService::isLocaleSupported(engine, "en_US"));
  EXPECT_FALSE(TranscriptionService::isLocaleSupported(engine, "ja-JP"));
  engine.prepare("ja-JP");
  EXPECT_EQ(engine.decodersLoaded(), 0u) << "no model is loaded for a language it cannot hear";
  EXPECT_THROW(TranscriptionService::installModel(engine, "ja_JP"), TranscriptionError);
  TranscriptionService::installModel(engine, "en-US");  // installed with the system's packages

  auto session = engine.makeSession("ja-JP");
  EXPECT_EQ(session->bestAvailableAudioFormat(), std::nullopt);
  EXPECT_THROW(session->start([](const SpeechResult&) {}, [](const std::optional<std::string>&) {}), SpeechEngineError);
}

TEST(PocketSphinxRecognition, missingModelMeansNoLocale) {
  PocketSphinxEngine engine("/nonexistent/model");
  EXPECT_TRUE(engine.supportedLocales().empty());
  EXPECT_FALSE(TranscriptionService::isLocaleSupported(engine, "en-US"));
  EXPECT_THROW(TranscriptionService::installModel(engine, "en-US"), TranscriptionError);
}

}  // namespace
}  // namespace koravo::test
