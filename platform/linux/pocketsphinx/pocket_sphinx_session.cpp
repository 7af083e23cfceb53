#include "platform/linux/pocketsphinx/pocket_sphinx_session.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include <algorithm>

#include "platform/linux/pocketsphinx/cepstral_mean_file.h"
#include "platform/linux/pocketsphinx/channel_mean_bounds.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "platform/linux/pocketsphinx/written_english.h"

namespace koravo {

namespace {

constexpr double kSampleRate = 16000.0;
constexpr double kFramesPerSecond = 100.0;  // the decoder's feature frame rate
constexpr size_t kRedecodeChunk = 1600;
// Half a second of recognised words: a dictation with less left a channel estimate made mostly of
// whatever else the microphone heard.
constexpr int64_t kWordFramesToKeepMean = 50;

// Silence, noise and sentence markers are not words; "read(2)" is the second pronunciation of "read".
std::string spokenWord(const char* word) {
  if (word == nullptr || word[0] == '\0' || word[0] == '<' || word[0] == '[' || word[0] == '+') return {};
  std::string text(word);
  const auto paren = text.find('(');
  if (paren != std::string::npos && paren > 0) text.erase(paren);
  return text;
}

}  // namespace

PocketSphinxSession::PocketSphinxSession(PocketSphinxEngine& engine, std::string locale, bool supported)
    : engine_(engine), locale_(std::move(locale)), supported_(supported) {}

PocketSphinxSession::~PocketSphinxSession() {
  stopThread();
  if (decoder_ != nullptr) {
    if (inUtterance_) ps_end_utt(decoder_);
    engine_.releaseDecoder(decoder_);
  }
}

std::optional<AudioFormat> PocketSphinxSession::bestAvailableAudioFormat() {
  if (!supported_) return std::nullopt;
  return analyzerFormat();
}

void PocketSphinxSession::start(ResultHandler onResult, EndHandler onEnd) {
  if (!supported_) throw SpeechEngineError("no on-device speech model for " + locale_);
  if (thread_.joinable()) throw SpeechEngineError("the session has already started");
  decoder_ = engine_.acquireDecoder();
  if (decoder_ == nullptr) throw SpeechEngineError("the speech model could not be loaded");
  onResult_ = std::move(onResult);
  onEnd_ = std::move(onEnd);
  thread_ = std::thread([this] { run(); });
}

void PocketSphinxSession::yield(const AudioBuffer& buffer) {
  const int16_t* samples = buffer.int16Channel(0);
  if (samples == nullptr || buffer.format() != analyzerFormat() || buffer.frameLength() == 0) return;
  std::vector<int16_t> chunk(samples, samples + buffer.frameLength());
  {
    std::lock_guard guard(mutex_);
    if (inputFinished_ || cancelled_) return;
    queue_.push_back(std::move(chunk));
  }
  wake_.notify_all();
}

void PocketSphinxSession::finishInput() {
  {
    std::lock_guard guard(mutex_);
    inputFinished_ = true;
  }
  wake_.notify_all();
}

void PocketSphinxSession::finalizeThroughEndOfInput() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return;
  inputFinished_ = true;
  finalizeRequested_ = true;
  wake_.notify_all();
  wake_.wait(lock, [this] { return ended_; });
}

void PocketSphinxSession::cancelNow() {
  {
    std::lock_guard guard(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
  stopThread();
}

void PocketSphinxSession::setInputDevice(const std::string& uid) {
  std::lock_guard guard(mutex_);
  microphone_ = CepstralMeanFile::microphoneTag(uid);
}

std::string PocketSphinxSession::microphone() {
  std::lock_guard guard(mutex_);
  return microphone_;
}

void PocketSphinxSession::stopThread() {
  {
    std::lock_guard guard(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PocketSphinxSession::run() {
  for (;;) {
    std::vector<int16_t> chunk;
    bool finalize = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return cancelled_ || !queue_.empty() || finalizeRequested_; });
      if (cancelled_) break;
      if (!queue_.empty()) {
        chunk = std::move(queue_.front());
        queue_.pop_front();
      } else {
        finalize = true;  // everything up to the end of the input has been decoded
      }
    }
    if (finalize) {
      if (inUtterance_) endUtterance();
      break;
    }
    decode(chunk);
  }
  EndHandler onEnd;
  {
    std::lock_guard guard(mutex_);
    ended_ = true;
    onEnd = onEnd_;
  }
  wake_.notify_all();
  if (onEnd) onEnd(std::nullopt);
  // After the results: the text does not wait for the file.
  if (wordFrames_ >= kWordFramesToKeepMean) engine_.keepMean(decoder_, microphone());
}

std::string PocketSphinxSession::written(const std::string& text) const {
  return WrittenEnglish::words(anyWords_ ? " " + text : text, !anyWords_);
}

void PocketSphinxSession::decode(const std::vector<int16_t>& chunk) {
  if (!inUtterance_) {
    if (ps_start_utt(decoder_) < 0) return;
    inUtterance_ = true;
    heardSpeech_ = false;
    utteranceStart_ = samplesDecoded_;
    lastPartial_.clear();
    utteranceAudio_.clear();
    heardThroughOrigin_ = engine_.meanOrigin(decoder_);
    heardThroughMicrophone_ = engine_.meanMicrophone(decoder_);
    // A decoder that heard the last dictation through another microphone (or one not yet known) brings
    // that microphone's mean to this one.
    const std::string recordedOn = microphone();
    firstUtterance_ = !settled_ && (heardThroughOrigin_ != PocketSphinxEngine::MeanOrigin::heard ||
                                    recordedOn.empty() || heardThroughMicrophone_ != recordedOn);
    heardThrough_ = heardThroughOrigin_ != PocketSphinxEngine::MeanOrigin::modelDefault
                        ? PocketSphinxEngine::liveMean(decoder_)
                        : std::vector<float>{};
  }
  if (firstUtterance_) utteranceAudio_.insert(utteranceAudio_.end(), chunk.begin(), chunk.end());
  ps_process_raw(decoder_, chunk.data(), chunk.size(), FALSE, FALSE);
  samplesDecoded_ += static_cast<int64_t>(chunk.size());
  const bool inSpeech = ps_get_in_speech(decoder_) != 0;
  if (inSpeech) heardSpeech_ = true;

  int32 score = 0;
  const char* hypothesis = ps_get_hyp(decoder_, &score);
  const std::string partial = hypothesis != nullptr ? hypothesis : "";
  if (!partial.empty() && partial != lastPartial_) {
    lastPartial_ = partial;
    onResult_(SpeechResult{{{written(partial), std::nullopt, std::nullopt}}, false});
  }
  // A pause after speech closes the utterance, so the text so far becomes final.
  if (heardSpeech_ && !inSpeech) endUtterance();
}

// Live decoding normalises each frame by the cepstral mean the decoder brings to the utterance, so a
// decoder's first utterance is heard through the model's default or the stored estimate, and the first
// after a change of microphone through the last one's. Once it has ended, its own mean is known. Heard
// through a mean of the same microphone, the decoder's own or a stored one near it (the same voice at
// about the same level), the utterance stands as heard: hearing it again through its own mean mends as
// many words as it breaks and makes the text wait several times as long. Through the default, another
// microphone's mean (the mean's shape does not tell a headset from the same voice on a laptop well
// enough), one of no known microphone, or one far from it, the decoder takes its own mean and hears the
// utterance again. Later utterances start from the mean it then has.
void PocketSphinxSession::settleFirstUtterance() {
  const auto own = PocketSphinxEngine::meanOf(decoder_, utteranceAudio_);
  if (!own) return;
  const std::string recordedOn = microphone();
  const bool sameMicrophone = !heardThrough_.empty() && !recordedOn.empty() && heardThroughMicrophone_ == recordedOn;
  // What the decoder heard itself on this microphone stands, as for any later utterance.
  if (sameMicrophone && (heardThroughOrigin_ == PocketSphinxEngine::MeanOrigin::heard ||
                         ChannelMeanBounds::sameChannel(heardThrough_, *own))) {
    engine_.markMeanHeard(decoder_, recordedOn);
  } else if (redecodeThrough(*own)) {
    engine_.countSecondDecode();
    engine_.markMeanHeard(decoder_, recordedOn);
  }
}

bool PocketSphinxSession::redecodeThrough(const std::vector<float>& mean) {
  feat_t* features = ps_get_feat(decoder_);
  if (features == nullptr || features->cmn_struct == nullptr ||
      static_cast<int>(mean.size()) != features->cmn_struct->veclen) {
    return false;
  }
  std::vector<mfcc_t> values;
  for (float value : mean) values.push_back(FLOAT2MFCC(value));
  cmn_live_set(features->cmn_struct, values.data());
  if (ps_start_utt(decoder_) < 0) return false;
  for (size_t at = 0; at < utteranceAudio_.size(); at += kRedecodeChunk) {
    const size_t count = std::min(kRedecodeChunk, utteranceAudio_.size() - at);
    ps_process_raw(decoder_, utteranceAudio_.data() + at, count, FALSE, FALSE);
  }
  ps_end_utt(decoder_);
  return true;
}

void PocketSphinxSession::endUtterance() {
  ps_end_utt(decoder_);
  inUtterance_ = false;
  if (firstUtterance_ && heardSpeech_) {
    settleFirstUtterance();
    settled_ = true;
  }
  firstUtterance_ = false;
  heardThrough_.clear();
  heardThroughMicrophone_.clear();
  utteranceAudio_.clear();
  utteranceAudio_.shrink_to_fit();
  SpeechResult result;
  result.isFinal = true;
  const double offset = static_cast<double>(utteranceStart_) / kSampleRate;
  for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
    const std::string word = spokenWord(ps_seg_word(segment));
    if (word.empty()) continue;
    int first = 0;
    int last = 0;
    ps_seg_frames(segment, &first, &last);
    const double start = offset + first / kFramesPerSecond;
    result.runs.push_back({written(word), start, (last - first + 1) / kFramesPerSecond});
    wordFrames_ += last - first + 1;
    anyWords_ = true;
  }
  lastPartial_.clear();
  if (!result.runs.empty()) onResult_(result);
}

}  // namespace koravo
