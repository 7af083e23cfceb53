#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/speech/locale_tag.h"
#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/kept_aside.h"
#include "platform/linux/pocketsphinx/cepstral_mean_file.h"
#include "platform/linux/pocketsphinx/channel_mean_bounds.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_session.h"

namespace koravo {

namespace {
constexpr const char* kLocale = "en-US";

ps_decoder_t* loadDecoder(const std::string& modelFolder) {
  const std::string hmm = modelFolder + "/en-us";
  const std::string lm = modelFolder + "/en-us.lm.bin";
  const std::string dict = modelFolder + "/cmudict-en-us.dict";
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                 dict.c_str(), "-logfn", "/dev/null", nullptr);
  if (config == nullptr) return nullptr;
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  return decoder;
}

// The model's feat.params overrides a -cmninit given at load, so the stored mean is set on the loaded
// decoder, weighted as a few seconds of speech already heard. Returns the microphone it was heard on
// (empty when the file does not say), none when there is none to start from. A file that is there but
// cannot be used is logged the first time `logged` is still false: it is made anew after the next speech.
std::optional<std::string> startFromStoredMean(ps_decoder_t* decoder, const std::filesystem::path& meanFile,
                                               std::atomic<bool>& logged) {
  if (meanFile.empty()) return std::nullopt;
  feat_t* features = ps_get_feat(decoder);
  cmn_t* cmn = features != nullptr ? features->cmn_struct : nullptr;
  if (cmn == nullptr) return std::nullopt;
  CepstralMeanFile::Reading reading = CepstralMeanFile::read(meanFile, static_cast<std::size_t>(cmn->veclen));
  if (reading.estimate && !ChannelMeanBounds::plausible(reading.estimate->mean)) {
    reading = {std::nullopt, "outside what speech gives"};
  }
  if (!reading.estimate) {
    if (!reading.unusable.empty() && !logged.exchange(true)) {
      debugLog("[Speech] the stored channel estimate cannot be used and is made anew: " + meanFile.string() + ": " +
               reading.unusable);
    }
    return std::nullopt;
  }
  std::vector<mfcc_t> mean;
  for (float value : reading.estimate->mean) mean.push_back(FLOAT2MFCC(value));
  cmn_live_set(cmn, mean.data());
  return std::move(reading.estimate->microphone);
}

}  // namespace

struct PocketSphinxEngine::EngineLink {
  std::mutex mutex;
  PocketSphinxEngine* engine = nullptr;  // none once the engine is gone
  // Whether an unusable stored estimate was logged: once a start, however many decoders read it.
  std::atomic<bool> unusableLogged{false};
};

PocketSphinxEngine::PocketSphinxEngine(std::string modelFolder, std::filesystem::path meanFile, DecoderLoader loader)
    : modelFolder_(std::move(modelFolder)),
      meanFile_(std::move(meanFile)),
      loader_(loader ? std::move(loader) : DecoderLoader(loadDecoder)),
      engineLink_(std::make_shared<EngineLink>()) {
  engineLink_->engine = this;
  // What a write cut short by the end of an earlier run left beside the file.
  if (!meanFile_.empty()) AtomicFile::removeLeftovers(meanFile_);
}

PocketSphinxEngine::~PocketSphinxEngine() {
  {
    std::lock_guard guard(engineLink_->mutex);
    engineLink_->engine = nullptr;
  }
  for (ps_decoder_t* decoder : idle_) ps_free(decoder);
}

bool PocketSphinxEngine::hasModel() const {
  namespace fs = std::filesystem;
  const fs::path folder(modelFolder_);
  std::error_code error;
  return fs::is_directory(folder / "en-us", error) && fs::is_regular_file(folder / "en-us.lm.bin", error) &&
         fs::is_regular_file(folder / "cmudict-en-us.dict", error);
}

std::vector<std::string> PocketSphinxEngine::supportedLocales() {
  return hasModel() ? std::vector<std::string>{kLocale} : std::vector<std::string>{};
}

std::vector<std::string> PocketSphinxEngine::installedLocales() { return supportedLocales(); }

std::function<void()> PocketSphinxEngine::assetInstallationRequest(const std::string&) {
  // The model comes with the system's packages; there is nothing to fetch.
  return nullptr;
}

std::unique_ptr<SpeechAnalyzerSession> PocketSphinxEngine::makeSession(const std::string& locale) {
  const bool supported = hasModel() && bcp47Identifier(locale) == kLocale;
  return std::make_unique<PocketSphinxSession>(*this, locale, supported);
}

ps_decoder_t* PocketSphinxEngine::acquireDecoder() {
  {
    std::lock_guard guard(mutex_);
    if (!idle_.empty()) {
      ps_decoder_t* decoder = idle_.back();
      idle_.pop_back();
      return decoder;
    }
  }
  ps_decoder_t* decoder = loader_(modelFolder_);
  if (decoder == nullptr) return nullptr;
  adopt(decoder, false, startFromStoredMean(decoder, meanFile_, engineLink_->unusableLogged));
  return decoder;
}

void PocketSphinxEngine::adopt(ps_decoder_t* decoder, bool pooled, std::optional<std::string> storedMicrophone) {
  std::lock_guard guard(mutex_);
  ++loaded_;
  if (storedMicrophone) fromStoredMean_.emplace_back(decoder, std::move(*storedMicrophone));
  if (pooled) idle_.push_back(decoder);
}

void PocketSphinxEngine::releaseDecoder(ps_decoder_t* decoder) {
  if (decoder == nullptr) return;
  std::lock_guard guard(mutex_);
  idle_.push_back(decoder);
}

void PocketSphinxEngine::prewarm() { releaseDecoder(acquireDecoder()); }

void PocketSphinxEngine::prepare(const std::string& locale) {
  {
    std::lock_guard guard(mutex_);
    if (preparing_ || loaded_ > 0) return;
  }
  if (bcp47Identifier(locale) != kLocale || !hasModel()) return;
  {
    std::lock_guard guard(mutex_);
    preparing_ = true;
  }
  // The load holds nothing of the engine's but the link, so the engine may go while it runs.
  std::thread([link = engineLink_, loader = loader_, folder = modelFolder_, meanFile = meanFile_] {
    ps_decoder_t* decoder = loader(folder);
    if (decoder == nullptr) return;
    auto storedMicrophone = startFromStoredMean(decoder, meanFile, link->unusableLogged);
    std::lock_guard guard(link->mutex);
    if (link->engine != nullptr) {
      link->engine->adopt(decoder, true, std::move(storedMicrophone));
    } else {
      ps_free(decoder);
    }
  }).detach();
}

PocketSphinxEngine::MeanOrigin PocketSphinxEngine::meanOrigin(ps_decoder_t* decoder) const {
  std::lock_guard guard(mutex_);
  if (std::any_of(heard_.begin(), heard_.end(), [&](const auto& d) { return d.first == decoder; })) {
    return MeanOrigin::heard;
  }
  if (std::any_of(fromStoredMean_.begin(), fromStoredMean_.end(), [&](const auto& d) { return d.first == decoder; })) {
    return MeanOrigin::stored;
  }
  return MeanOrigin::modelDefault;
}

std::string PocketSphinxEngine::meanMicrophone(ps_decoder_t* decoder) const {
  std::lock_guard guard(mutex_);
  for (const auto& [heard, microphone] : heard_) {
    if (heard == decoder) return microphone;
  }
  for (const auto& [stored, microphone] : fromStoredMean_) {
    if (stored == decoder) return microphone;
  }
  return {};
}

void PocketSphinxEngine::markMeanHeard(ps_decoder_t* decoder, const std::string& microphone) {
  std::lock_guard guard(mutex_);
  const auto found = std::find_if(heard_.begin(), heard_.end(), [&](const auto& d) { return d.first == decoder; });
  if (found != heard_.end()) {
    found->second = microphone;
  } else {
    heard_.emplace_back(decoder, microphone);
  }
}

std::size_t PocketSphinxEngine::secondDecodes() const {
  std::lock_guard guard(mutex_);
  return secondDecodes_;
}

void PocketSphinxEngine::countSecondDecode() {
  std::lock_guard guard(mutex_);
  ++secondDecodes_;
}

std::optional<std::vector<float>> PocketSphinxEngine::meanOf(ps_decoder_t* decoder,
                                                             const std::vector<int16_t>& samples) {
  fe_t* frontEnd = ps_get_fe(decoder);
  feat_t* features = ps_get_feat(decoder);
  if (frontEnd == nullptr || features == nullptr || features->cmn_struct == nullptr || samples.empty()) {
    return std::nullopt;
  }
  const int length = features->cmn_struct->veclen;
  if (length != fe_get_output_size(frontEnd)) return std::nullopt;
  mfcc_t** cepstra = nullptr;
  int32 frames = 0;
  if (fe_process_utt(frontEnd, samples.data(), samples.size(), &cepstra, &frames) < 0 || cepstra == nullptr) {
    return std::nullopt;
  }
  std::vector<double> sum(static_cast<std::size_t>(length), 0);
  int32 counted = 0;
  for (int32 f = 0; f < frames; ++f) {
    // The live mean skips frames without energy (digital silence) too.
    if (cepstra[f][0] < 0) continue;
    for (int i = 0; i < length; ++i) sum[static_cast<std::size_t>(i)] += MFCC2FLOAT(cepstra[f][i]);
    ++counted;
  }
  fe_free_2d(cepstra);
  if (counted == 0) return std::nullopt;
  std::vector<float> mean;
  for (double value : sum) mean.push_back(static_cast<float>(value / counted));
  return mean;
}

std::vector<float> PocketSphinxEngine::liveMean(ps_decoder_t* decoder) {
  feat_t* features = ps_get_feat(decoder);
  if (features == nullptr || features->cmn_struct == nullptr) return {};
  std::vector<mfcc_t> mean(static_cast<std::size_t>(features->cmn_struct->veclen));
  cmn_live_get(features->cmn_struct, mean.data());
  std::vector<float> values;
  for (mfcc_t value : mean) values.push_back(MFCC2FLOAT(value));
  return values;
}

void PocketSphinxEngine::keepMean(ps_decoder_t* decoder, const std::string& microphone) {
  // Audio from no known microphone (a recording played again) says nothing of the next start's.
  if (meanFile_.empty() || microphone.empty()) return;
  const CepstralMeanFile::Estimate estimate{microphone, liveMean(decoder)};
  // Silence, noise or hum moved it; the one kept from earlier speech stays.
  if (!ChannelMeanBounds::plausible(estimate.mean)) return;
  std::lock_guard guard(meanFileMutex_);
  std::error_code error = CepstralMeanFile::write(meanFile_, estimate);
  std::error_code statusError;
  const auto standing = std::filesystem::symlink_status(meanFile_, statusError).type();
  if (error && standing != std::filesystem::file_type::not_found && standing != std::filesystem::file_type::none &&
      standing != std::filesystem::file_type::regular) {
    // A folder in its place would stop every later write too.
    if (const auto aside = keepFileAside(meanFile_, KeepAside::move)) {
      debugLog("[Speech] what stood in place of the channel estimate was kept aside as " + aside->filename().string());
      error = CepstralMeanFile::write(meanFile_, estimate);
    }
  }
  // A mean that cannot be stored costs the next start only its first partial text through this microphone.
  if (error && !meanWriteFailed_) {
    meanWriteFailed_ = true;
    debugLog("[Speech] the channel estimate cannot be stored: " + meanFile_.string() + ": " + error.message());
  } else if (!error) {
    meanWriteFailed_ = false;
  }
}

std::size_t PocketSphinxEngine::decodersLoaded() const {
  std::lock_guard guard(mutex_);
  return loaded_;
}

}  // namespace koravo

