/*
 * Runs the file transcription service on small WAV files with a scripted speech engine, so a test
 * decides which results arrive and how the session ends. A run goes from reading the file through
 * feeding a session to joining its final results. The tests first wait until the session is
 * finalized, meaning that all the audio was handed over, and then deliver results, an end, a
 * time-out or a cancel. The service's time limit runs on a manual scheduler, so no test waits for
 * real time.
 */
#include "app/history/file_transcription_service.h"

#include "KoravoCore/audio/wav_file.h"
#include "KoravoCore/history/wav_data.h"
#include "app/speech/transcription_service.h"
#include "platform/fake/scripted_speech_engine.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSpeechSession;

// Builds a result of a single run of text. With isFinal false it stands for a guess that may still
// change, which the service must not put into the transcript.
SpeechResult result(const std::string& text, bool isFinal) { return SpeechResult{{SpeechRun{text, {}, {}}}, isFinal}; }

class FileTranscription : public ::testing::Test {
 protected:
  // The rate is fixed at 16000, so 16000 samples make one second and 0 samples an empty recording.
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before the path is returned.
  std::filesystem::path writeWav(const std::string& name, std::size_t samples) {
    const auto path = dir / name;
    const auto bytes = wavData(test::floatSamples(samples), 16000);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Starts the transcription and waits until the engine's session runs with the whole file given.
  std::shared_ptr<test::Pending<std::string>> startOn(const std::filesystem::path& file, const std::string& locale = "en-US") {
    auto pending = test::launch(service.transcribe(file, locale, token));
    // Also stops when the run is already over, so an early failure does not use up the whole wait.
    // The outcome is not reported, so the caller checks the session itself.
    test::waitFor([&] {
      auto session = engine.lastSession();
      return pending->done || (session && session->finalized());
    });
    return pending;
  }

  test::TempDir dir{"ft"};
  test::ScriptedSpeechEngine engine;
  test::ManualScheduler scheduler;
  FileTranscriptionService service{engine, scheduler};
  CancellationToken token;
};

TEST_F(FileTranscription, JoinsTheFinalResultsOfTheWholeFileAndTrimsThem) {
  const auto file = writeWav("a.wav", 16000);
  auto pending = startOn(file);
  auto session = engine.lastSession();
  ASSERT_TRUE(session && session->started());
  EXPECT_EQ(session->locale(), "en-US");
  std::uint64_t fed = 0;
  for (const auto& buffer : session->yielded()) fed += buffer.frameLength();
  // The tolerance of 64 frames is 4 ms at this rate; losing a whole buffer at the end of the file
  // would normally exceed it.
  EXPECT_NEAR(static_cast<double>(fed), 16000.0, 64.0) << "the whole second reaches the analyzer";
  EXPECT_TRUE(session->inputFinished());

  // The volatile "wor" is dropped and the two final texts are joined as they are, giving "
  // Hello,world \n". Trimming then removes the white space at both ends of the joined text.
  session->deliver(result("  Hello", true));
  session->deliver(result("wor", false));
  session->deliver(result(",world \n", true));
  session->end();
  ASSERT_TRUE(test::waitFor([&] { return pending->done; }));
  ASSERT_FALSE(pending->error);
  EXPECT_EQ(pending->value, "Hello,world") << "nothing is put between two final results";
  // A time limit left behind would still be waiting in the scheduler after the run has ended.
  EXPECT_EQ(scheduler.pendingCount(), 0u) << "the watchdog is gone";
}

// How a run that does not yield text ends: the error it throws and whether the analyzer was stopped.
TEST_F(FileTranscription, EveryWayOutWithoutTextEndsWithItsErrorAndStopsTheAnalyzer) {
  // Each row acts on the session, the clock or the token once all audio is in, and then judges the
  // exception that comes out.
  struct Case {
    const char* name;
    std::function<void(ScriptedSpeechSession&, test::ManualScheduler&, const CancellationToken&)> drive;
    std::function<bool(const std::exception_ptr&)> expected;
  };
  // The sample gives its type and nothing else; its value is ignored. A thrown object of a derived
  // type matches too, because it is caught by reference to E.
  auto is = [](auto sample) {
    using E = decltype(sample);
    return [](const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const E&) {
        return true;
      } catch (...) {
        return false;
      }
    };
  };
  // Compares the code as well as the type, since no speech and time-out are thrown as the same
  // class.
  auto failure = [](FileTranscriptionFailure::Code code) {
    return [code](const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const FileTranscriptionFailure& f) {
        return f.code() == code;
      } catch (...) {
        return false;
      }
    };
  };
  const std::vector<Case> cases{
      {"only volatile results",
       [](auto& s, auto&, auto&) {
         s.deliver(result("maybe", false));
         s.end();
       },
       failure(FileTranscriptionFailure::Code::noSpeech)},
      {"only white space", [](auto& s, auto&, auto&) {
         s.deliver(result(" \n", true));
         s.end();
       },
       failure(FileTranscriptionFailure::Code::noSpeech)},
      {"the time-out, with text already gathered",
       [](auto& s, auto& clock, auto&) {
         // The two steps add up to 120 s on the manual clock. The final text already gathered is
         // not handed out as a partial transcript; the run ends with the time-out error.
         s.deliver(result("half a sentence", true));
         clock.advance(119s);
         clock.advance(1s);
       },
       failure(FileTranscriptionFailure::Code::timedOut)},
      {"the caller cancels", [](auto& s, auto&, auto& t) {
         // Here too the gathered words are given up: a cancelled run throws and does not return
         // what it has so far.
         s.deliver(result("words", true));
         t.cancel();
       },
       is(CancellationError())},
      {"the analyzer fails", [](auto& s, auto&, auto&) { s.end("decoder crashed"); }, is(SpeechEngineError(""))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CancellationToken caseToken;
    // A clock of its own for each row keeps the count of pending timers below to this run alone.
    test::ManualScheduler clock;
    FileTranscriptionService caseService(engine, clock);
    // The engine is shared by the rows and still holds the last row's session, which is finalized
    // already. Without this comparison the wait would end at once on the old session.
    const auto previous = engine.lastSession();
    auto pending = test::launch(caseService.transcribe(writeWav("b.wav", 8000), "en-US", caseToken));
    ASSERT_TRUE(test::waitFor([&] {
      auto s = engine.lastSession();
      return s && s != previous && s->finalized();
    }));
    auto session = engine.lastSession();
    c.drive(*session, clock, caseToken);
    ASSERT_TRUE(test::waitFor([&] { return pending->done; }));
    ASSERT_TRUE(pending->error) << *pending->value;
    // The text is worked out just when the check fails; it rethrows the error to get at its
    // message.
    EXPECT_TRUE(c.expected(pending->error)) << "threw: " << [&] {
      try {
        std::rethrow_exception(pending->error);
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    }();
    // This holds for the rows whose session ended by itself as well, not just for the time-out and
    // the cancel.
    EXPECT_TRUE(session->cancelled());
    EXPECT_EQ(clock.pendingCount(), 0u);
  }
}

TEST_F(FileTranscription, RefusesBeforeAnyAnalysisWhatCannotBeTranscribed) {
  // An empty recording fails before the model check: this engine supports no locale at all.
  engine.supported.clear();
  auto empty = test::launch(service.transcribe(writeWav("empty.wav", 0), "en-US", token));
  ASSERT_TRUE(test::waitFor([&] { return empty->done; }));
  EXPECT_THROW(std::rethrow_exception(empty->error), FileTranscriptionFailure);

  // The engine still supports no locale, so a file with real samples gets as far as the model
  // check and is refused there.
  auto unsupported = test::launch(service.transcribe(writeWav("c.wav", 1600), "ja-JP", token));
  ASSERT_TRUE(test::waitFor([&] { return unsupported->done; }));
  EXPECT_THROW(std::rethrow_exception(unsupported->error), TranscriptionError);

  // The missing file is reported and not the unsupported locale, so the file is opened before the
  // engine is asked about the language.
  auto missing = test::launch(service.transcribe(dir / "gone.wav", "en-US", token));
  ASSERT_TRUE(test::waitFor([&] { return missing->done; }));
  EXPECT_THROW(std::rethrow_exception(missing->error), AudioFileError);

  // The token is cancelled before the run starts. The file is good and the locale unsupported, yet
  // the cancel is what gets reported, so it is noticed before the model check.
  CancellationToken cancelled;
  cancelled.cancel();
  auto early = test::launch(service.transcribe(writeWav("d.wav", 1600), "en-US", cancelled));
  ASSERT_TRUE(test::waitFor([&] { return early->done; }));
  EXPECT_THROW(std::rethrow_exception(early->error), CancellationError);
  EXPECT_EQ(engine.lastSession(), nullptr) << "no analyzer was made";
}

// The language is passed in as an argument, so the current display language needs no setting up
// here.
TEST(FileTranscriptionFailure, DescribesItselfInTheDisplayLanguage) {
  using Code = FileTranscriptionFailure::Code;
  EXPECT_EQ(FileTranscriptionFailure(Code::noSpeech).description(DisplayLanguage::Japanese),
            "音声から言葉を聞き取れませんでした");
  EXPECT_EQ(FileTranscriptionFailure(Code::timedOut).description(DisplayLanguage::Japanese),
            "再書き起こしが時間切れになりました。もう一度お試しください");
  EXPECT_EQ(FileTranscriptionFailure(Code::noSpeech).description(DisplayLanguage::English),
            "No words could be made out in the audio");
}

}  // namespace
}  // namespace koravo
