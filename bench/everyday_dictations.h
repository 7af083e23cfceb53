#pragma once
// Everyday dictations (mail and notes) for the recognizer bench, apart from the tests' sentences, spoken by
// flite's voices and brought to 16 kHz mono as the application brings a microphone's audio: through its
// own converter, with a quiet room's noise floor under them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "KoravoCore/audio/audio_converter.h"
#include "KoravoCore/audio/wav_file.h"
#include "tests/integration/speech/spoken_sentences.h"

namespace koravo::bench {

inline const std::vector<std::string>& everydaySentences() {
  static const std::vector<std::string> sentences = {
      "Thanks for sending the slides so quickly.",
      "I am running about ten minutes late this morning.",
      "Could we move our call to Thursday afternoon?",
      "Please find the signed contract attached to this email.",
      "Remind me to pick up the dry cleaning after work.",
      "The meeting room on the third floor is booked until noon.",
      "Let us meet at the coffee shop near the station.",
      "I have added your comments to the shared document.",
      "Happy birthday, I hope you have a wonderful day.",
      "Buy apples, rice and a bottle of olive oil.",
      "The delivery should arrive sometime on Tuesday.",
      "Can you check whether the printer has enough paper?",
      "I will be out of the office until next Monday.",
      "Dinner with my parents on Sunday at six.",
      "Sorry for the delay in getting back to you.",
      "We should ask the landlord about the broken heater.",
      "The kids need new shoes before school starts.",
      "Our flight lands at nine in the evening.",
      "Please review the budget and let me know what you think.",
      "Call the dentist to change my appointment.",
      "I really enjoyed working with you on this project.",
      "The car is due for a service next month.",
      "Could you send me the address of the restaurant?",
      "Do not forget to lock the back door tonight.",
      "The quarterly numbers look better than we expected.",
      "I left my umbrella in your car yesterday.",
      "Let me know when you are free to talk.",
      "Pay the electricity bill by the end of the week.",
      "We are looking forward to seeing you at the wedding.",
      "The new schedule starts on the first of March.",
      "Please ask everyone to bring a laptop to the workshop.",
      "My train was cancelled so I will work from home.",
      "Take the chicken out of the freezer in the morning.",
      "I agree with your suggestion about the design.",
      "The water in the kitchen sink is draining slowly.",
      "Send a thank you card to our neighbors.",
      "We need two more chairs for the party on Saturday.",
      "Can you pick up the children from school today?",
      "The hotel offers free breakfast for all guests.",
      "I will finish the draft and share it tomorrow.",
      "Check the weather before we leave for the beach.",
      "Her phone number is on the list next to the fridge.",
      "Thank you for your patience while we fix the problem.",
      "The library books are due back on Friday.",
      "Ask the doctor about the results of the blood test.",
      "Please keep me informed about any changes to the plan.",
      "The garage door makes a strange noise when it opens.",
      "We can split the cost of the gift between the four of us.",
  };
  return sentences;
}

// How a microphone colours what it hears: as it is, band-limited to telephone speech (a headset on a
// narrow-band link: everything above 4 kHz gone), or tilted (treble falling some 6 dB an octave above
// 500 Hz, about 16 dB down at 4 kHz, as a cheap or covered microphone).
enum class Microphone { full, narrow, tilted };

// A speaker as the microphone hears them: a flite voice at a level (1 is flite's own).
struct Voice {
  const char* name;
  const char* flite;
  double level;
  Microphone microphone = Microphone::full;
};

// Four voices as they are, two of them also 20 dB quieter, through a narrow-band and through a tilted
// microphone.
inline const std::vector<Voice>& everydayVoices() {
  static const std::vector<Voice> voices = {
      {"kal16", "kal16", 1.0},
      {"awb", "awb", 1.0},
      {"rms", "rms", 1.0},
      {"slt", "slt", 1.0},
      {"awb quiet", "awb", 0.1},
      {"slt quiet", "slt", 0.1},
      {"kal16 narrow", "kal16", 1.0, Microphone::narrow},
      {"awb narrow", "awb", 1.0, Microphone::narrow},
      {"slt narrow", "slt", 1.0, Microphone::narrow},
      {"awb tilted", "awb", 1.0, Microphone::tilted},
      {"slt tilted", "slt", 1.0, Microphone::tilted},
  };
  return voices;
}

// 16 kHz mono samples through the application's converter to `rate` and back: nothing above half of it
// is left.
inline std::vector<int16_t> bandLimited(const std::vector<int16_t>& samples, double rate) {
  const AudioFormat wide{16000, 1, SampleFormat::int16, true, 0};
  const AudioFormat narrow{rate, 1, SampleFormat::int16, true, 0};
  const auto through = [](const std::vector<int16_t>& in, const AudioFormat& from, const AudioFormat& to) {
    const auto pad = static_cast<uint32_t>(from.sampleRate * 0.05);  // for the filter to let go
    const auto frames = static_cast<uint32_t>(in.size()) + pad;
    AudioBuffer input(from, frames);
    input.setFrameLength(frames);
    int16_t* samples = input.int16Channel(0);
    std::fill(samples, samples + frames, int16_t{0});
    std::copy(in.begin(), in.end(), samples);
    AudioBuffer output(to, captureOutputCapacity(frames, from.sampleRate));
    auto converter = makeAudioConverter(from, to);
    if (!converter || !converter->convert(input, output)) return std::vector<int16_t>{};
    const auto kept = std::min<size_t>(output.frameLength(), static_cast<size_t>(in.size() * to.sampleRate / from.sampleRate));
    return std::vector<int16_t>(output.int16Channel(0), output.int16Channel(0) + kept);
  };
  std::vector<int16_t> out = through(through(samples, wide, narrow), narrow, wide);
  out.resize(samples.size(), 0);
  return out;
}

// A one-pole low-pass at unity gain for low frequencies.
inline std::vector<int16_t> tilted(const std::vector<int16_t>& samples) {
  std::vector<int16_t> out(samples.size());
  double state = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    state = 0.2 * samples[i] + 0.8 * state;
    out[i] = static_cast<int16_t>(std::clamp(std::lround(state), -32768L, 32767L));
  }
  return out;
}

// The sentence in the voice, at 16 kHz with `leadSeconds` before the speech and `trailSeconds` after flite's
// own end, and a noise floor 70 dB below full scale throughout.
inline std::optional<std::vector<int16_t>> speakAs(const Voice& voice, const std::string& sentence,
                                                   double leadSeconds = 0.3, double trailSeconds = 0.1) {
  const auto file = test::fliteWav(sentence, voice.flite);
  if (!file) return std::nullopt;
  WavAudio wav;
  try {
    wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(file->constData()),
                             static_cast<std::size_t>(file->size())));
  } catch (const AudioFileError&) {
    return std::nullopt;
  }
  if (wav.format.sampleFormat != SampleFormat::int16 || wav.format.channels != 1) return std::nullopt;
  const auto frames = static_cast<uint32_t>(wav.frames());
  const double rate = wav.format.sampleRate;
  // Lead and trail at the voice's own rate, and enough beyond for the converter's filter to let go.
  const auto lead = static_cast<uint32_t>(rate * leadSeconds);
  const auto trail = static_cast<uint32_t>(rate * (trailSeconds + 0.05));
  AudioBuffer input(wav.format, lead + frames + trail);
  input.setFrameLength(lead + frames + trail);
  int16_t* samples = input.int16Channel(0);
  std::fill(samples, samples + lead + frames + trail, int16_t{0});
  std::memcpy(samples + lead, wav.bytes.data(), frames * 2);
  for (uint32_t i = lead; i < lead + frames; ++i) samples[i] = static_cast<int16_t>(samples[i] * voice.level);
  const AudioFormat target{16000, 1, SampleFormat::int16, true, 0};
  auto converter = makeAudioConverter(wav.format, target);
  AudioBuffer output(target, captureOutputCapacity(input.frameLength(), rate));
  if (!converter || !converter->convert(input, output)) return std::nullopt;
  const int16_t* converted = output.int16Channel(0);
  const auto kept = std::min<size_t>(output.frameLength(),
                                     static_cast<size_t>(16000 * (leadSeconds + trailSeconds)) +
                                         static_cast<size_t>(frames * 16000.0 / rate));
  std::vector<int16_t> out(converted, converted + kept);
  if (voice.microphone == Microphone::narrow) out = bandLimited(out, 8000);
  if (voice.microphone == Microphone::tilted) out = tilted(out);
  std::mt19937 generator(static_cast<unsigned>(std::hash<std::string>{}(sentence + voice.name)));
  std::normal_distribution<double> floor(0.0, 32768.0 * 0.000316);  // -70 dBFS
  for (int16_t& sample : out) {
    sample = static_cast<int16_t>(std::clamp(sample + std::lround(floor(generator)), -32768L, 32767L));
  }
  return out;
}

}  // namespace koravo::bench
