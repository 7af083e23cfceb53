#pragma once
// On-device speech recognition: an analyzer session for one locale that takes audio incrementally and
// hands out volatile and final results, plus the engine's locale and model inventory.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/audio/audio_format.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/speech/speech_result.h"

namespace koravo {

// The recognizer failed; what() is the engine's own account, for the log only.
class SpeechEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // What the user is shown: "このパソコンの音声認識が失敗しました".
  static std::string description(DisplayLanguage language = DisplayLanguage::System) {
    return localized("このパソコンの音声認識が失敗しました", language);
  }
};

class SpeechAnalyzerSession {
 public:
  using ResultHandler = std::function<void(const SpeechResult&)>;
  // Called once when the result sequence ends: no text for a normal end, the reason when it failed.
  using EndHandler = std::function<void(const std::optional<std::string>& failure)>;

  virtual ~SpeechAnalyzerSession() = default;

  // The format the analyzer wants its input in; none when it has no usable format.
  virtual std::optional<AudioFormat> bestAvailableAudioFormat() = 0;
  // Starts the analysis; results arrive in order on the session's own thread. May take a while (a model
  // is loaded); throws SpeechEngineError.
  virtual void start(ResultHandler onResult, EndHandler onEnd) = 0;
  // Queues one buffer in the analyzer's format; never blocks.
  virtual void yield(const AudioBuffer& buffer) = 0;
  // No more input will come.
  virtual void finishInput() = 0;
  // Analyses everything up to the end of the input, hands out the last results and ends the sequence.
  // Blocks until then; throws SpeechEngineError.
  virtual void finalizeThroughEndOfInput() = 0;
  // Stops at once; the sequence ends without further results.
  virtual void cancelNow() = 0;
  // The persistent id of the microphone the input is recorded from; never told for audio from a file.
  // Any thread. An engine that adapts to the channel keeps what it learns per microphone.
  virtual void setInputDevice(const std::string& uid) { (void)uid; }
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // The transcriber and analyzer for a locale (BCP-47 identifier).
  virtual std::unique_ptr<SpeechAnalyzerSession> makeSession(const std::string& locale) = 0;
  virtual std::vector<std::string> supportedLocales() = 0;
  virtual std::vector<std::string> installedLocales() = 0;
  // The work that installs the model for a supported locale, or none when nothing needs installing.
  // Installing may fail with SpeechEngineError; no backend downloads anything.
  virtual std::function<void()> assetInstallationRequest(const std::string& locale) = 0;
  // Loads the locale's model in the background where loading takes a while, so that the first session
  // starts as quickly as the later ones; returns at once. Nothing to do by default.
  virtual void prepare(const std::string& locale) { (void)locale; }
};

}  // namespace koravo
