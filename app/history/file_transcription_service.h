// Transcribes one saved audio file on the device with the speech engine, bounded by a time-out. Used by
// the history's re-transcription; one object per transcription. Main thread only: the engine works on
// its own threads and the call resumes on the main thread between its waits.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"
#include "platform/ports/speech_engine.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace koravo {

class FileTranscriptionFailure : public std::exception {
 public:
  enum class Code { noSpeech, timedOut };
  explicit FileTranscriptionFailure(Code code) : code_(code), text_(description()) {}
  Code code() const { return code_; }
  // "音声から言葉を聞き取れませんでした" / "再書き起こしが時間切れになりました。もう一度お試しください".
  std::string description(DisplayLanguage language = DisplayLanguage::System) const;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Code code_;
  std::string text_;
};

class FileTranscriptionService {
 public:
  static constexpr Duration kDefaultTimeout = std::chrono::seconds(120);

  FileTranscriptionService(SpeechEngine& engine, Scheduler& scheduler, Duration timeout = kDefaultTimeout);
  ~FileTranscriptionService();
  FileTranscriptionService(const FileTranscriptionService&) = delete;
  FileTranscriptionService& operator=(const FileTranscriptionService&) = delete;

  // The final results joined as they came, trimmed. Throws CancellationError when `token` is cancelled
  // (whatever else happened), FileTranscriptionFailure, AudioFileError for a file that is not readable
  // audio, TranscriptionError for a locale without a model, SpeechEngineError when the engine fails.
  // The time-out starts after the model check.
  QCoro::Task<std::string> transcribe(std::filesystem::path file, std::string locale, CancellationToken token);

  Duration timeout() const { return timeout_; }

 private:
  SpeechEngine& engine_;
  Scheduler& scheduler_;
  Duration timeout_;
  std::unique_ptr<QObject> context_;  // main-thread anchor for resumptions
};

}  // namespace koravo
