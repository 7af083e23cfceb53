/*
 * Runs one on-device dictation session: audio from the capture thread goes in, recognised text
 * comes out on the context object's thread. start opens the input and launches the analyzer,
 * append meters and converts each buffer for it, and handleResult gathers final results while
 * passing on the running text. finish or cancel then closes the input, after which later buffers
 * are dropped. The analyzer's blocking calls in start and finish run through BackgroundCall, and a
 * one-shot event in the session's Reader marks the end of results. inputLock_ guards the feeding
 * side and textLock_ the transcript, pieces and pauses.
 */
#include "app/speech/transcription_service.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/speech/locale_tag.h"
#include "KoravoCore/speech/pause_metering.h"
#include "app/speech/background_call.h"

namespace koravo {

namespace {

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(transcriptionLog, "com.brenwick.koravovoice.TranscriptionService")

constexpr Duration kResultsGrace = 600ms;

// Both sides go through bcp47Identifier, so two spellings of a locale match when they reduce to
// the same identifier.
bool containsLocale(const std::vector<std::string>& locales, const std::string& locale) {
  const std::string wanted = bcp47Identifier(locale);
  return std::any_of(locales.begin(), locales.end(),
                     [&](const std::string& candidate) { return bcp47Identifier(candidate) == wanted; });
}

}  // namespace

// description() reads locale_, so locale_ has to be initialised before text_; the declaration
// order in the class ensures that.
TranscriptionError::TranscriptionError(std::string locale) : locale_(std::move(locale)), text_(description()) {}

std::string TranscriptionError::description(DisplayLanguage language) const {
  std::string text = localized("この言語（%@）の文字起こしには対応していません", language);
  // A translation without the placeholder is returned as it is, without the locale.
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, locale_);
  return text;
}

TranscriptionService::LogSink TranscriptionService::debugLogSink() {
  return koravo::debugLogSink();
}

std::shared_ptr<TranscriptionService> TranscriptionService::create(std::string locale, bool batchOnly,
                                                                   SpeechEngine& engine, Scheduler& scheduler,
                                                                   LogSink log) {
  // The constructor is private, which rules out make_shared. Shared ownership is required because
  // start, finish and cancel call shared_from_this().
  return std::shared_ptr<TranscriptionService>(
      new TranscriptionService(std::move(locale), batchOnly, engine, scheduler, std::move(log)));
}

TranscriptionService::TranscriptionService(std::string locale, bool batchOnly, SpeechEngine& engine,
                                           Scheduler& scheduler, LogSink log)
    : locale_(std::move(locale)),
      batchOnly_(batchOnly),
      scheduler_(scheduler),
      log_(std::move(log)),
      context_(std::make_unique<QObject>()),
      analyzer_(engine.makeSession(locale_)) {}

// resultsTask_ is set from start until finish or cancel has completed, so it tells whether a
// session is still open.
TranscriptionService::~TranscriptionService() {
  // A session still open when the service goes away is stopped, so no engine thread outlives it.
  if (analyzer_ && resultsTask_) analyzer_->cancelNow();
}

QCoro::Task<void> TranscriptionService::start(std::function<void(const std::string&)> onPartial) {
  auto self = shared_from_this();  // the analyzer must outlive the background start
  {
    // Cleared before the batch-only return, so that no text, pieces or pauses of an earlier
    // session remain in either mode.
    std::lock_guard guard(textLock_);
    finalizedText_.clear();
    finalizedSegments_.clear();
    searchPauses_ = SearchPauseDetector();
  }
  if (batchOnly_) co_return;

  {
    // The converter is dropped because it was built for the previous analyzer format. Input opens
    // before the analyzer has started, so append already passes buffers on during the start.
    std::lock_guard guard(inputLock_);
    analyzerFormat_ = analyzer_->bestAvailableAudioFormat();
    converter_.reset();
    inputOpen_ = true;
  }

  auto reader = std::make_shared<Reader>(context_.get());
  resultsTask_ = reader;
  // Weak, because the analyzer belongs to this service: a strong reference in a callback it keeps
  // would form a cycle. The reader is captured by value, so a late callback acts on its own
  // session's reader and not on a newer one.
  std::weak_ptr<TranscriptionService> weak = weak_from_this();
  auto onResult = [weak, reader, onPartial](const SpeechResult& result) {
    if (reader->ended.isSet()) return;  // the reader was cancelled
    if (auto self = weak.lock()) self->handleResult(result, onPartial);
  };
  auto onEnd = [reader](const std::optional<std::string>& failure) {
    if (failure) qCCritical(transcriptionLog, "results stream ended: %s", failure->c_str());
    reader->ended.set();
  };

  SpeechAnalyzerSession* analyzer = analyzer_.get();
  // Starting may load a model; the main thread only waits for it.
  BackgroundCall<void> started(context_.get(), [analyzer, onResult, onEnd] { analyzer->start(onResult, onEnd); });
  co_await started;
}

void TranscriptionService::handleResult(const SpeechResult& result,
                                        const std::function<void(const std::string&)>& onPartial) {
  // Final text is added for good, volatile text only to the copy shown. With "ab" finalized, a
  // volatile "cd" shows "abcd"; a final "ce" then shows "abce", and "cd" is gone.
  const std::string text = result.text();
  std::string partial;
  {
    std::lock_guard guard(textLock_);
    if (result.isFinal) {
      finalizedText_ += text;
      const auto segments = result.segments();
      finalizedSegments_.insert(finalizedSegments_.end(), segments.begin(), segments.end());
    }
    // A newer volatile result replaces the previous one rather than adding to it.
    partial = result.isFinal ? finalizedText_ : finalizedText_ + text;
  }
  if (!onPartial) return;
  // Queued on the context object, so the callback runs on its thread with no lock held; calls
  // still waiting are discarded if the context is destroyed.
  QMetaObject::invokeMethod(context_.get(), [onPartial, partial] { onPartial(partial); }, Qt::QueuedConnection);
}

void TranscriptionService::setInputDevice(const std::string& uid) {
  if (analyzer_) analyzer_->setInputDevice(uid);
}

void TranscriptionService::append(const AudioBuffer& buffer) {
  if (batchOnly_) return;
  // Held through yield, so closeInput cannot finish the input in the middle of a buffer.
  std::lock_guard guard(inputLock_);
  if (!inputOpen_ || !analyzerFormat_) return;
  {
    // Pauses are metered on the original buffer, before conversion, and under textLock_ because
    // searchInput reads them from another thread.
    std::lock_guard text(textLock_);
    meterPauses(buffer, searchPauses_);
  }
  if (buffer.format() == *analyzerFormat_) {
    analyzer_->yield(buffer);
    return;
  }
  // The converter is kept across buffers and rebuilt only when the device's format changes. If
  // none can be made, the buffer is dropped.
  if (!converter_ || converter_->inputFormat() != buffer.format()) {
    converter_ = makeAudioConverter(buffer.format(), *analyzerFormat_);
  }
  if (!converter_) return;
  const double ratio = analyzerFormat_->sampleRate / buffer.format().sampleRate;
  // Room for the resampled frames plus a margin of 1024: 481 frames from 48000 to 24000 Hz give
  // floor(240.5) + 1024 = 1264.
  const auto capacity = static_cast<uint32_t>(std::floor(buffer.frameLength() * ratio)) + 1024;
  AudioBuffer output(*analyzerFormat_, capacity);
  if (!converter_->convert(buffer, output)) return;
  if (output.frameLength() > 0) analyzer_->yield(output);
}

void TranscriptionService::closeInput() {
  std::lock_guard guard(inputLock_);
  // Makes a second close, or one before start, do nothing.
  if (!inputOpen_) return;
  analyzer_->finishInput();
  inputOpen_ = false;
}

QCoro::Task<std::string> TranscriptionService::finish() {
  if (batchOnly_) co_return std::string();
  auto self = shared_from_this();
  const TimePoint began = scheduler_.now();
  closeInput();

  SpeechAnalyzerSession* analyzer = analyzer_.get();
  BackgroundCall<void> finalized(context_.get(), [analyzer] {
    try {
      analyzer->finalizeThroughEndOfInput();
    } catch (const SpeechEngineError&) {
      // What was finalized so far still counts; the reader's wait below is bounded.
    }
  });
  co_await finalized;

  std::shared_ptr<Reader> reader = resultsTask_;
  std::weak_ptr<TranscriptionService> weak = weak_from_this();
  // The 600 ms begin only after finalization has returned, so the whole of finish may take longer.
  // Raising the event on timeout releases the wait below and makes the result callback ignore what
  // arrives later.
  const TimerId timeout = scheduler_.schedule(kResultsGrace, [weak, reader] {
    auto self = weak.lock();
    if (self && self->resultsTask_ && reader) reader->ended.set();
  });
  if (reader) {
    auto ended = reader->ended.wait();
    co_await ended;
  }
  // Without this the timer would stay scheduled after results ended early.
  scheduler_.cancel(timeout);
  resultsTask_.reset();

  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler_.now() - began);
  log_("[TS] finish: " + std::to_string(elapsed.count()) + "ms");
  std::lock_guard guard(textLock_);
  co_return finalizedText_;
}

QCoro::Task<void> TranscriptionService::cancel() {
  if (batchOnly_) co_return;
  auto self = shared_from_this();
  closeInput();
  analyzer_->cancelNow();
  if (auto reader = resultsTask_) {
    // Raised here rather than by the analyzer, so the wait below is over at once and later results
    // are ignored.
    reader->ended.set();
    auto ended = reader->ended.wait();
    co_await ended;
    resultsTask_.reset();
  }
}

TranscriptionService::SearchInput TranscriptionService::searchInput() const {
  std::lock_guard guard(textLock_);
  return {finalizedSegments_, searchPauses_.pauses};
}

bool TranscriptionService::isLocaleSupported(SpeechEngine& engine, const std::string& locale) {
  return containsLocale(engine.supportedLocales(), locale);
}

bool TranscriptionService::isLocaleInstalled(SpeechEngine& engine, const std::string& locale) {
  return containsLocale(engine.installedLocales(), locale);
}

void TranscriptionService::installModel(SpeechEngine& engine, const std::string& locale) {
  // Support is checked first, so an unsupported locale throws even if it is listed as installed.
  // The request runs on the calling thread, and an empty one is skipped.
  if (!isLocaleSupported(engine, locale)) throw TranscriptionError(locale);
  if (isLocaleInstalled(engine, locale)) return;
  qCInfo(transcriptionLog, "downloading speech model for %s", locale.c_str());
  if (auto request = engine.assetInstallationRequest(locale)) request();
  qCInfo(transcriptionLog, "speech model ready");
}

}  // namespace koravo
