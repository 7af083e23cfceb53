/*
 * Reads a WAV file, makes sure the locale's model is installed, then streams the samples to a
 * speech session and gathers its final results. transcribe() waits on one event in a shared Run,
 * which the session's end, a failure, the watchdog or a cancel can set. A detached thread starts
 * the session and runs feed(), while the result callback adds text under Run's mutex. Session and
 * Run are held by shared pointers because the thread and the callbacks may outlast the wait. After
 * the wait, any outcome but success stops the session before throwing.
 */
#include "app/history/file_transcription_service.h"

#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/audio/audio_converter.h"
#include "KoravoCore/audio/wav_file.h"
#include "KoravoCore/text/utf8.h"
#include "app/speech/background_call.h"
#include "app/speech/one_shot_event.h"
#include "app/speech/transcription_service.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace koravo {

namespace {

// What the engine's threads, the watchdog and the cancellation share with the waiting call.
struct Run {
  explicit Run(QObject* context) : done(context) {}
  OneShotEvent done;
  std::atomic<bool> stopped{false};
  bool timedOut = false;  // main thread only
  std::mutex mutex;
  std::string text;
  std::optional<std::string> failure;

  void fail(const std::string& why) {
    {
      std::lock_guard guard(mutex);
      // Only the first reason is kept. The lock ends before done is set, so the woken call can
      // take it at once.
      if (!failure) failure = why;
    }
    done.set();
  }
};

// Feeds the whole file to the session in 100 ms pieces of the analyzer's format, then finishes it.
void feed(const std::shared_ptr<Run>& run, SpeechAnalyzerSession& session, const WavAudio& audio,
          const AudioFormat& target) {
  std::unique_ptr<AudioConverter> converter;
  if (audio.format != target) {
    converter = makeAudioConverter(audio.format, target);
    if (!converter) throw SpeechEngineError("the audio cannot be converted for the recognizer");
  }
  const std::size_t frameBytes = static_cast<std::size_t>(audio.format.bytesPerSample()) * audio.format.channels;
  // A tenth of a second: 1,600 frames at 16 kHz, so 16,500 frames go out as ten full pieces and
  // one of 500. The minimum of 1 keeps the loop advancing at rates below 10.
  const auto piece = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(audio.format.sampleRate / 10));
  const std::uint64_t frames = audio.frames();
  for (std::uint64_t at = 0; at < frames && !run->stopped; at += piece) {
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece, frames - at));
    AudioBuffer input(audio.format, count);
    input.setFrameLength(count);
    std::memcpy(input.data(), audio.bytes.data() + at * frameBytes, count * frameBytes);
    if (!converter) {
      session.yield(input);
      continue;
    }
    // Sized for the converted piece plus another 100 ms at the target rate, which is 1,600 more
    // frames at 16 kHz.
    AudioBuffer output(target, captureOutputCapacity(count, audio.format.sampleRate) +
                                   static_cast<std::uint32_t>(target.sampleRate / 10));
    if (!converter->convert(input, output)) throw SpeechEngineError("the audio cannot be converted for the recognizer");
    if (output.frameLength() > 0) session.yield(output);
  }
  session.finishInput();
  session.finalizeThroughEndOfInput();
}

}  // namespace

// The constructor also calls this to fill the text behind what(); that works because code_ is
// declared, and so initialized, before text_.
std::string FileTranscriptionFailure::description(DisplayLanguage language) const {
  switch (code_) {
    case Code::noSpeech:
      return localized("音声から言葉を聞き取れませんでした", language);
    case Code::timedOut:
      return localized("再書き起こしが時間切れになりました。もう一度お試しください", language);
  }
  return {};
}

FileTranscriptionService::FileTranscriptionService(SpeechEngine& engine, Scheduler& scheduler, Duration timeout)
    : engine_(engine), scheduler_(scheduler), timeout_(timeout), context_(std::make_unique<QObject>()) {}

FileTranscriptionService::~FileTranscriptionService() = default;

QCoro::Task<std::string> FileTranscriptionService::transcribe(std::filesystem::path file, std::string locale,
                                                              CancellationToken token) {
  if (token.isCancelled()) throw CancellationError();
  // A long recording is read and the model checked off the main thread.
  BackgroundCall<WavAudio> reading(context_.get(), [file] { return readWavFile(file); });
  WavAudio audio = co_await reading;
  if (audio.frames() == 0) throw FileTranscriptionFailure(FileTranscriptionFailure::Code::noSpeech);
  SpeechEngine& engine = engine_;
  BackgroundCall<void> installing(context_.get(), [&engine, locale] { TranscriptionService::installModel(engine, locale); });
  co_await installing;
  // The cancel handler is registered only further down, so a cancel during the two waits above has
  // to be picked up here.
  if (token.isCancelled()) throw CancellationError();

  std::shared_ptr<SpeechAnalyzerSession> session(engine_.makeSession(locale));
  const std::optional<AudioFormat> target = session->bestAvailableAudioFormat();
  if (!target) throw SpeechEngineError("the recognizer has no usable audio format for " + locale);
  auto run = std::make_shared<Run>(context_.get());

  // The watchdog: past the time-out the analysis stops, whatever it has gathered.
  const TimerId watchdog = scheduler_.schedule(timeout_, [run, session] {
    run->timedOut = true;
    run->stopped = true;
    session->cancelNow();
    run->done.set();
  });
  // The caller's cancel stops the collecting at once and the analyzer from the event loop.
  QPointer<QObject> context(context_.get());
  std::optional<CancellationToken::Registration> onCancel(token.onCancel([run, session, context] {
    run->stopped = true;
    run->done.set();
    if (context) QMetaObject::invokeMethod(context, [session] { session->cancelNow(); }, Qt::QueuedConnection);
  }));

  // A token cancelled by now skips the engine's start and goes straight to the shutdown below.
  if (!token.isCancelled()) {
    auto onResult = [run](const SpeechResult& result) {
      // Interim results are dropped, and so is text that arrives after a time-out or cancel.
      if (run->stopped || !result.isFinal) return;
      std::lock_guard guard(run->mutex);
      run->text += result.text();
    };
    auto onEnd = [run](const std::optional<std::string>& failure) {
      if (failure) run->fail(*failure);
      run->done.set();
    };
    // The audio is moved in and run and session are shared, so the detached thread uses nothing
    // from this call's frame. An exception leaving the thread would end the process, so it is
    // recorded as the run's failure instead.
    std::thread([run, session, onResult, onEnd, audio = std::move(audio), format = *target] {
      try {
        session->start(onResult, onEnd);
        feed(run, *session, audio, format);
      } catch (const std::exception& error) {
        run->fail(error.what());
      }
    }).detach();
    auto finished = run->done.wait();
    co_await finished;
  }

  std::string text;
  std::optional<std::string> failure;
  {
    std::lock_guard guard(run->mutex);
    text = text::trimmed(run->text);
    failure = run->failure;
  }
  // Text gathered before a time-out or failure is not returned as a partial transcript. On success
  // the watchdog is cancelled, or it would fire later on a finished session.
  if (!token.isCancelled() && !run->timedOut && !failure && !text.empty()) {
    scheduler_.cancel(watchdog);
    onCancel.reset();
    co_return text;
  }

  // Nothing may keep running on the analyzer once the call has ended.
  run->stopped = true;
  BackgroundCall<void> stopping(context_.get(), [session] { session->cancelNow(); });
  co_await stopping;
  scheduler_.cancel(watchdog);
  onCancel.reset();
  // In this order a cancel hides every other outcome, even when it arrives while the session is
  // stopping, and a time-out hides an engine failure.
  if (token.isCancelled()) throw CancellationError();
  if (run->timedOut) throw FileTranscriptionFailure(FileTranscriptionFailure::Code::timedOut);
  if (failure) throw SpeechEngineError(*failure);
  throw FileTranscriptionFailure(FileTranscriptionFailure::Code::noSpeech);
}

}  // namespace koravo
