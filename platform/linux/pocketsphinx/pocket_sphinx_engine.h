#pragma once
// On-device recognition for American English with PocketSphinx and Debian's en-US model. Other locales
// have no model here and are reported unsupported; nothing is ever downloaded.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ports/speech_engine.h"

struct ps_decoder_s;

namespace koravo {

class PocketSphinxEngine : public SpeechEngine {
 public:
  static constexpr const char* kDefaultModelFolder = "/usr/share/pocketsphinx/model/en-us";
  // Loads one decoder of the model in the folder (slow); none when the model does not load.
  using DecoderLoader = std::function<ps_decoder_s*(const std::string& modelFolder)>;

  // With `meanFile`, every decoder starts from the channel estimate stored there by the last speech
  // (when it can be read and is one that speech gives), so that its first utterance is heard through the
  // user's microphone, and leaves its own there; without, each starts from the model's default.
  explicit PocketSphinxEngine(std::string modelFolder = kDefaultModelFolder, std::filesystem::path meanFile = {},
                              DecoderLoader loader = {});
  // Returns at once, also while a decoder is loading in the background: that load ends on its own and
  // frees what it made, so a quit never waits for it.
  ~PocketSphinxEngine() override;

  std::unique_ptr<SpeechAnalyzerSession> makeSession(const std::string& locale) override;
  std::vector<std::string> supportedLocales() override;
  std::vector<std::string> installedLocales() override;
  std::function<void()> assetInstallationRequest(const std::string& locale) override;
  // Loads one decoder on a worker of its own (about 0.7 s), once; a session that starts meanwhile loads
  // its own.
  void prepare(const std::string& locale) override;

  bool hasModel() const;
  // Loads a decoder ahead of the first session so that its start is quick.
  void prewarm();

  // A decoder for one session at a time: taken from the pool or loaded (slow), then handed back.
  ps_decoder_s* acquireDecoder();
  void releaseDecoder(ps_decoder_s* decoder);
  // How many decoders were loaded so far.
  std::size_t decodersLoaded() const;
  // Where the decoder's live cepstral mean came from: the model's default, the stored estimate, or speech
  // the decoder heard itself.
  enum class MeanOrigin { modelDefault, stored, heard };
  MeanOrigin meanOrigin(ps_decoder_s* decoder) const;
  // The microphone (CepstralMeanFile::microphoneTag) the decoder's live mean was heard on: the stored
  // estimate's, or that of the speech it heard last; empty for the model's default, an older file that
  // does not say, or a recording played again.
  std::string meanMicrophone(ps_decoder_s* decoder) const;
  void markMeanHeard(ps_decoder_s* decoder, const std::string& microphone);
  // The decoder's live cepstral mean.
  static std::vector<float> liveMean(ps_decoder_s* decoder);
  // The mean cepstrum of `samples` through the decoder's front end, over the frames its live mean counts;
  // none when there are none.
  static std::optional<std::vector<float>> meanOf(ps_decoder_s* decoder, const std::vector<int16_t>& samples);
  // How many first utterances were decoded a second time through their own mean.
  std::size_t secondDecodes() const;
  void countSecondDecode();
  // Stores the decoder's live mean for the next start, with the microphone (a tag) it was heard on, when
  // it is one that speech gives; nothing without a mean file or a microphone. The caller calls it only
  // after speech was recognised.
  void keepMean(ps_decoder_s* decoder, const std::string& microphone);

 private:
  // What the background load and the engine share: the engine while it lives.
  struct EngineLink;
  // Counts a decoder just loaded, and keeps it for the next session when `pooled`.
  void adopt(ps_decoder_s* decoder, bool pooled, std::optional<std::string> storedMicrophone);

  std::string modelFolder_;
  const std::filesystem::path meanFile_;
  DecoderLoader loader_;
  std::shared_ptr<EngineLink> engineLink_;
  mutable std::mutex mutex_;
  std::mutex meanFileMutex_;
  bool meanWriteFailed_ = false;  // logged once until a write succeeds again
  std::vector<ps_decoder_s*> idle_;
  std::vector<std::pair<ps_decoder_s*, std::string>> fromStoredMean_;  // and the microphone it was heard on
  std::vector<std::pair<ps_decoder_s*, std::string>> heard_;  // and the microphone it was heard on
  std::size_t loaded_ = 0;
  std::size_t secondDecodes_ = 0;
  bool preparing_ = false;
};

}  // namespace koravo
