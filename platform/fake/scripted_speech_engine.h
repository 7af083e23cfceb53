#pragma once
// Test double of the speech engine: the test hands out results, ends the sequence and scripts failures;
// every buffer given to a session is kept.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/speech_engine.h"

namespace koravo::test {

class ScriptedSpeechSession : public SpeechAnalyzerSession {
 public:
  explicit ScriptedSpeechSession(std::string locale) : locale_(std::move(locale)) {}

  // Script.
  std::optional<AudioFormat> format = AudioFormat{16000, 1, SampleFormat::int16, true, 0};
  std::optional<std::string> startError;
  std::optional<std::string> finalizeError;
  bool endOnFinalize = false;  // finalizing ends the sequence by itself

  // Drive (from the test's thread, standing in for the analyzer's).
  void deliver(const SpeechResult& result);
  void end(const std::optional<std::string>& failure = std::nullopt);

  // Observe.
  const std::string& locale() const { return locale_; }
  std::vector<AudioBuffer> yielded() const;
  bool started() const;
  bool inputFinished() const;
  bool finalized() const;
  bool cancelled() const;
  // The microphone the session was told its input comes from; empty when none was.
  std::string inputDevice() const;

  std::optional<AudioFormat> bestAvailableAudioFormat() override { return format; }
  void start(ResultHandler onResult, EndHandler onEnd) override;
  void yield(const AudioBuffer& buffer) override;
  void finishInput() override;
  void finalizeThroughEndOfInput() override;
  void cancelNow() override;
  void setInputDevice(const std::string& uid) override;

 private:
  std::string locale_;
  std::string inputDevice_;
  mutable std::mutex mutex_;
  ResultHandler onResult_;
  EndHandler onEnd_;
  std::vector<AudioBuffer> yielded_;
  bool started_ = false;
  bool inputFinished_ = false;
  bool finalized_ = false;
  bool cancelled_ = false;
  bool ended_ = false;
};

class ScriptedSpeechEngine : public SpeechEngine {
 public:
  std::vector<std::string> supported{"en-US", "ja-JP"};
  std::vector<std::string> installed{"en-US"};
  bool offersInstallation = true;
  std::optional<std::string> installationError;
  int installations = 0;

  std::shared_ptr<ScriptedSpeechSession> lastSession() const;
  // Applied to every session made from now on, before anyone can use it.
  void scriptSessions(std::function<void(ScriptedSpeechSession&)> script);

  std::unique_ptr<SpeechAnalyzerSession> makeSession(const std::string& locale) override;
  std::vector<std::string> supportedLocales() override { return supported; }
  std::vector<std::string> installedLocales() override { return installed; }
  std::function<void()> assetInstallationRequest(const std::string& locale) override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<ScriptedSpeechSession> last_;
  std::function<void(ScriptedSpeechSession&)> script_;
};

}  // namespace koravo::test
