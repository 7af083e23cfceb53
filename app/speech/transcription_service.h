#pragma once
// Turns the microphone audio of one dictation into text on the device: partial text while the user speaks,
// the final text at the end, and the timed pieces and pauses the voiced web search needs. In batch-only
// mode (the Avalon provider) every session operation returns at once and nothing is recognised.

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KoravoCore/audio/audio_converter.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/links/search_pause_detector.h"
#include "KoravoCore/links/web_search.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/clock.h"
#include "app/speech/one_shot_event.h"
#include "platform/ports/speech_engine.h"

namespace koravo {

class TranscriptionError : public std::exception {
 public:
  explicit TranscriptionError(std::string locale);
  const std::string& locale() const { return locale_; }
  std::string description(DisplayLanguage language = DisplayLanguage::Japanese) const;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string locale_;
  std::string text_;
};

class TranscriptionService : public std::enable_shared_from_this<TranscriptionService> {
 public:
  // Where "[TS]" lines go; an empty sink drops them (tests), the application passes debugLogSink().
  using LogSink = koravo::LogSink;
  static LogSink debugLogSink();

  // Create on the main thread; the scheduler's callbacks must run there too.
  static std::shared_ptr<TranscriptionService> create(std::string locale, bool batchOnly, SpeechEngine& engine,
                                                      Scheduler& scheduler, LogSink log);
  ~TranscriptionService();

  // Begins a session; returns once the analyzer runs. The callback gets the running transcript on the main
  // thread. The engine's errors are passed on.
  QCoro::Task<void> start(std::function<void(const std::string&)> onPartial);
  // Capture thread, capture lock held: meters and feeds one buffer in the device's own format.
  void append(const AudioBuffer& buffer);
  // The persistent id of the microphone the audio comes from, once the capture knows it.
  void setInputDevice(const std::string& uid);
  // Ends the input and returns the final text, waiting at most 0.6 s for results after finalization.
  QCoro::Task<std::string> finish();
  // Abandons the session without waiting for results.
  QCoro::Task<void> cancel();

  struct SearchInput {
    std::vector<WebSearch::Segment> segments;
    std::vector<WebSearch::Pause> pauses;
  };
  // After finish: the timed pieces and pauses for the web search, read together under the text lock.
  SearchInput searchInput() const;

  const std::string& locale() const { return locale_; }
  bool batchOnly() const { return batchOnly_; }

  static bool isLocaleSupported(SpeechEngine& engine, const std::string& locale);
  static bool isLocaleInstalled(SpeechEngine& engine, const std::string& locale);
  // Never downloads: a backend without the model reports the locale as unsupported.
  static void installModel(SpeechEngine& engine, const std::string& locale);

 private:
  // The background reader of one session's results; it ends with the sequence or when cancelled.
  struct Reader {
    explicit Reader(QObject* context) : ended(context) {}
    OneShotEvent ended;
  };

  TranscriptionService(std::string locale, bool batchOnly, SpeechEngine& engine, Scheduler& scheduler, LogSink log);
  void handleResult(const SpeechResult& result, const std::function<void(const std::string&)>& onPartial);
  void closeInput();

  const std::string locale_;
  const bool batchOnly_;
  Scheduler& scheduler_;
  LogSink log_;
  std::unique_ptr<QObject> context_;  // main-thread anchor for partial text and resumptions
  std::unique_ptr<SpeechAnalyzerSession> analyzer_;

  // Guards the input side against a late buffer while finish or cancel closes it.
  // Lock order: capture lock, then inputLock_, then textLock_.
  std::mutex inputLock_;
  bool inputOpen_ = false;
  std::unique_ptr<AudioConverter> converter_;
  std::optional<AudioFormat> analyzerFormat_;

  std::shared_ptr<Reader> resultsTask_;  // main thread only

  mutable std::mutex textLock_;
  std::string finalizedText_;
  std::vector<WebSearch::Segment> finalizedSegments_;
  SearchPauseDetector searchPauses_;
};

}  // namespace koravo
