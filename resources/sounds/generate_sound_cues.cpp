// Writes the application's five cue sounds as 16-bit mono PCM WAV files into the folder given as the
// only argument. Each cue is a few soft sine notes with short fades, so none of them clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

struct Note {
  double startSeconds;
  double lengthSeconds;
  double fromHz;
  double toHz;  // a glide when it differs from fromHz
  double gain;
};

std::vector<std::int16_t> render(const std::vector<Note>& notes) {
  double end = 0;
  for (const auto& note : notes) end = std::max(end, note.startSeconds + note.lengthSeconds);
  std::vector<double> mix(static_cast<std::size_t>(std::ceil((end + 0.02) * kRate)), 0.0);
  for (const auto& note : notes) {
    const auto first = static_cast<std::size_t>(note.startSeconds * kRate);
    const auto count = static_cast<std::size_t>(note.lengthSeconds * kRate);
    double phase = 0;
    for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(count);
      const double hz = note.fromHz + (note.toHz - note.fromHz) * t;
      phase += 2 * std::numbers::pi * hz / kRate;
      // 5 ms attack, then an exponential decay that ends in silence.
      const double attack = std::min(1.0, static_cast<double>(i) / (0.005 * kRate));
      const double release = std::min(1.0, static_cast<double>(count - i) / (0.01 * kRate));
      const double envelope = attack * release * std::exp(-3.0 * t);
      mix[first + i] += note.gain * envelope * (std::sin(phase) + 0.2 * std::sin(2 * phase));
    }
  }
  std::vector<std::int16_t> samples(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767.0));
  }
  return samples;
}

void put(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  put(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  put(out, 16, 4);
  put(out, 1, 2);  // PCM
  put(out, 1, 2);  // mono
  put(out, kRate, 4);
  put(out, kRate * 2, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out.write("data", 4);
  put(out, dataBytes, 4);
  for (auto sample : samples) put(out, static_cast<std::uint16_t>(sample), 2);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::pair<const char*, std::vector<Note>> cues[] = {
      // Recording starts: two rising notes.
      {"tandel-start", {{0.00, 0.09, 660, 660, 0.55}, {0.07, 0.12, 880, 880, 0.55}}},
      // Recording an instruction for the selection: the same rise, one note higher and a third note.
      {"tandel-start-edit", {{0.00, 0.08, 740, 740, 0.5}, {0.06, 0.08, 988, 988, 0.5}, {0.12, 0.12, 1319, 1319, 0.45}}},
      // Text inserted: one short soft tick.
      {"tandel-inserted", {{0.00, 0.07, 1175, 1175, 0.5}}},
      // Text sent: a quick upward glide.
      {"tandel-sent", {{0.00, 0.16, 700, 1400, 0.5}}},
      // Failure: two falling low notes.
      {"tandel-failure", {{0.00, 0.12, 440, 440, 0.6}, {0.11, 0.2, 330, 330, 0.6}}},
  };
  for (const auto& [name, notes] : cues) {
    const std::string path = folder + "/" + name + ".wav";
    if (!writeWav(path, render(notes))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
