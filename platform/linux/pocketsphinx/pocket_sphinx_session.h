#pragma once
// One recognition session on a PocketSphinx decoder: audio is decoded on the session's own thread as it
// arrives; each utterance ends at a pause and becomes a final result, words with their audio times.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "platform/ports/speech_engine.h"

struct ps_decoder_s;

namespace koravo {

class PocketSphinxSession : public SpeechAnalyzerSession {
 public:
  // A session for a locale without a model fails its start.
  PocketSphinxSession(PocketSphinxEngine& engine, std::string locale, bool supported);
  ~PocketSphinxSession() override;

  std::optional<AudioFormat> bestAvailableAudioFormat() override;
  void start(ResultHandler onResult, EndHandler onEnd) override;
  void yield(const AudioBuffer& buffer) override;
  void finishInput() override;
  void finalizeThroughEndOfInput() override;
  void cancelNow() override;
  void setInputDevice(const std::string& uid) override;

  static AudioFormat analyzerFormat() { return {16000, 1, SampleFormat::int16, true, 0}; }

 private:
  void run();
  void decode(const std::vector<int16_t>& chunk);
  void endUtterance();
  void settleFirstUtterance();
  bool redecodeThrough(const std::vector<float>& mean);
  // Spaced after earlier words, and written as people write English.
  std::string written(const std::string& text) const;
  void stopThread();
  std::string microphone();

  PocketSphinxEngine& engine_;
  const std::string locale_;
  const bool supported_;
  ResultHandler onResult_;
  EndHandler onEnd_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<int16_t>> queue_;
  bool inputFinished_ = false;
  bool finalizeRequested_ = false;
  bool cancelled_ = false;
  bool ended_ = false;
  // The microphone the input comes from (its tag in the estimate's file); empty while unknown.
  std::string microphone_;
  std::thread thread_;

  // Decoder thread only.
  ps_decoder_s* decoder_ = nullptr;
  bool inUtterance_ = false;
  bool heardSpeech_ = false;
  int64_t samplesDecoded_ = 0;
  int64_t utteranceStart_ = 0;
  std::string lastPartial_;
  // The decoder's first utterance so far, heard through the model's default or the stored estimate.
  std::vector<int16_t> utteranceAudio_;
  bool firstUtterance_ = false;
  // Whether this session's first utterance has been settled: the later ones start from its mean.
  bool settled_ = false;
  // The stored estimate it is heard through; empty for the model's default.
  std::vector<float> heardThrough_;
  std::string heardThroughMicrophone_;
  PocketSphinxEngine::MeanOrigin heardThroughOrigin_ = PocketSphinxEngine::MeanOrigin::modelDefault;
  bool anyWords_ = false;
  // How long the words recognised so far were spoken: the decoder's channel estimate is stored for the
  // next start only after enough of them, as the voice detector takes silence and hum for speech too.
  int64_t wordFrames_ = 0;
};

}  // namespace koravo
