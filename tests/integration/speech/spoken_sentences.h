#pragma once
// Sentences spoken by Debian's flite (voice kal16) for the recognizer tests, as 16 kHz mono samples with
// a short silence before and after.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <optional>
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

// The sentence as flite's kal16 voice says it, padded with `padSeconds` of silence on both sides.
inline std::optional<std::vector<int16_t>> speak(const std::string& sentence, double padSeconds = 0.3) {
  QTemporaryDir dir;
  const QString path = dir.filePath("speech.wav");
  QProcess flite;
  flite.start("flite", {"-voice", "kal16", "-t", QString::fromStdString(sentence), "-o", path});
  if (!flite.waitForFinished(30000) || flite.exitCode() != 0) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  auto samples = wavSamples(file.readAll());
  if (!samples) return std::nullopt;
  const auto pad = static_cast<size_t>(16000 * padSeconds);
  std::vector<int16_t> out(pad, 0);
  out.insert(out.end(), samples->begin(), samples->end());
  out.insert(out.end(), pad, 0);
  return out;
}

}  // namespace koravo::test
