#pragma once
// Sentences spoken by Debian's flite (voice kal16 unless another is named) for the recognizer tests, as
// 16 kHz mono samples with a short silence before and after; and what a microphone hears when nobody speaks.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace koravo::test {

inline const std::vector<std::string>& dictationSentences() {
  static const std::vector<std::string> sentences = {
      "Please send the report to the team before Friday.",
      "I will call you back after the meeting.",
      "The weather is nice today so we can walk to the office.",
      "Can you book a table for four people at seven?",
      "Thank you for your help with the project last week.",
      "We need to buy milk, bread and eggs on the way home.",
      "The train leaves the station at half past eight.",
      "Let me know if you have any questions about the plan.",
      "She is reading a book in the garden.",
      "Our new office is close to the river.",
      "Remember to water the plants every morning.",
      "The children played in the park until the evening.",
      "I think we should start the meeting a little later.",
      "He forgot his keys at home again.",
      "The price of the house went up this year.",
      "Could you open the window please?",
      "My brother works at a hospital in the city.",
      "We are going to visit our friends next month.",
      "The store closes at nine on weekdays.",
      "Write down the phone number before you forget it.",
  };
  return sentences;
}

// The words of a text, lower-cased, without punctuation: recognition is compared word by word.
inline std::vector<std::string> words(const std::string& text) {
  std::string cleaned;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      cleaned += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      cleaned += ' ';
    }
  }
  std::istringstream in(cleaned);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Word insertions, deletions and substitutions between two word lists.
inline size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Word errors of what was heard against the sentence, per word of the sentence.
inline double wordErrorRate(const std::string& sentence, const std::string& heard) {
  const auto reference = words(sentence);
  if (reference.empty()) return words(heard).empty() ? 0.0 : 1.0;
  return static_cast<double>(editDistance(reference, words(heard))) / static_cast<double>(reference.size());
}

inline bool haveFlite() { return !QStandardPaths::findExecutable("flite").isEmpty(); }

// 16-bit mono samples of a WAV file's data chunk; none for anything else.
inline std::optional<std::vector<int16_t>> wavSamples(const QByteArray& file) {
  if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return std::nullopt;
  qsizetype at = 12;
  while (at + 8 <= file.size()) {
    const QByteArray id = file.mid(at, 4);
    uint32_t size = 0;
    std::memcpy(&size, file.constData() + at + 4, 4);
    if (id == "data") {
      const qsizetype available = std::min<qsizetype>(size, file.size() - at - 8);
      std::vector<int16_t> samples(static_cast<size_t>(available / 2));
      std::memcpy(samples.data(), file.constData() + at + 8, samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size % 2);
  }
  return std::nullopt;
}

// The WAV file of the sentence as a flite voice says it, at the voice's own rate.
inline std::optional<QByteArray> fliteWav(const std::string& sentence, const char* voice) {
  QTemporaryDir dir;
  const QString path = dir.filePath("speech.wav");
  QProcess flite;
  flite.start("flite", {"-voice", voice, "-t", QString::fromStdString(sentence), "-o", path});
  if (!flite.waitForFinished(30000) || flite.exitCode() != 0) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The sentence as one of flite's 16 kHz voices says it (kal16 unless named), padded with `padSeconds` of
// silence on both sides.
inline std::optional<std::vector<int16_t>> speak(const std::string& sentence, double padSeconds = 0.3,
                                                 const char* voice = "kal16") {
  const auto file = fliteWav(sentence, voice);
  if (!file) return std::nullopt;
  auto samples = wavSamples(*file);
  if (!samples) return std::nullopt;
  const auto pad = static_cast<size_t>(16000 * padSeconds);
  std::vector<int16_t> out(pad, 0);
  out.insert(out.end(), samples->begin(), samples->end());
  out.insert(out.end(), pad, 0);
  return out;
}

// A muted microphone: digital silence.
inline std::vector<int16_t> silence(double seconds) {
  return std::vector<int16_t>(static_cast<size_t>(16000 * seconds), 0);
}

// Loud white noise (a fan blowing into the microphone), the same every time.
inline std::vector<int16_t> loudNoise(double seconds) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> level(-16000, 16000);
  std::vector<int16_t> samples(static_cast<size_t>(16000 * seconds));
  for (int16_t& sample : samples) sample = static_cast<int16_t>(level(generator));
  return samples;
}

// Mains hum from a badly grounded microphone: 50 Hz and its odd harmonics.
inline std::vector<int16_t> mainsHum(double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(16000 * seconds));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    double value = 0;
    for (const int harmonic : {1, 3, 5, 7}) value += std::sin(2 * std::numbers::pi * 50 * harmonic * t) / harmonic;
    samples[i] = static_cast<int16_t>(9000 * value);
  }
  return samples;
}

}  // namespace koravo::test
