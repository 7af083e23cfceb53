/*
 * Checks the WAV reader against bytes from the history writer and against files assembled by hand.
 * The helpers put, tag and pcm16File build a header field by field, and the refusal cases then
 * damage single fields or leave chunks out. A readable file gives a format and raw sample bytes;
 * anything else must throw AudioFileError.
 */
#include "KoravoCore/audio/wav_file.h"
#include "KoravoCore/history/wav_data.h"

#include <gtest/gtest.h>

#include <cstring>

namespace koravo {
namespace {

// Copies the floats in the machine's own byte order, so comparing with the bytes of a WAV file
// presumes a little-endian host.
std::vector<std::uint8_t> floatBytes(const std::vector<float>& samples) {
  std::vector<std::uint8_t> out(samples.size() * 4);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

// Writes the lowest byte first, as RIFF requires: put(out, 16, 4) appends 16, 0, 0, 0.
void put(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Takes exactly four characters and no terminator, so t must hold at least four.
void tag(std::vector<std::uint8_t>& out, const char* t) { out.insert(out.end(), t, t + 4); }

// A 16-bit PCM file with a LIST chunk before the data, as many recorders write it.
std::vector<std::uint8_t> pcm16File(std::uint32_t rate, std::uint16_t channels, const std::vector<std::int16_t>& samples,
                                    std::uint32_t claimedDataBytes) {
  std::vector<std::uint8_t> out;
  tag(out, "RIFF");
  // The RIFF size stays 0, and files built here must still parse, so the reader cannot depend on
  // that field.
  put(out, 0, 4);
  tag(out, "WAVE");
  tag(out, "fmt ");
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, channels, 2);
  put(out, rate, 4);
  put(out, rate * channels * 2, 4);
  put(out, channels * 2, 2);
  put(out, 16, 2);
  tag(out, "LIST");
  // The size field says 3 while four bytes follow; a reader that ignores the pad byte would look
  // for the data tag one byte early.
  put(out, 3, 4);
  out.insert(out.end(), {'a', 'b', 'c', 0});  // odd size, padded
  tag(out, "data");
  // The claimed size is independent of the samples written below, which lets a test describe a
  // truncated file.
  put(out, claimedDataBytes, 4);
  for (auto s : samples) put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

TEST(WavFile, ReadsWhatTheHistoryWritesSampleForSample) {
  const std::vector<float> samples{0.0F, 0.5F, -0.25F, 1.0F};
  const auto bytes = floatBytes(samples);
  const WavAudio audio = parseWav(wavData(bytes, 16000));
  EXPECT_EQ(audio.format, (AudioFormat{16000, 1, SampleFormat::float32, true, 0}));
  EXPECT_EQ(audio.frames(), 4u);
  EXPECT_EQ(audio.bytes, bytes);
  EXPECT_EQ(parseWav(wavData({}, 16000)).frames(), 0u);
}

TEST(WavFile, SkipsOtherChunksAndKeepsOnlyWholeFramesOfATruncatedFile) {
  // Claims 100 bytes, holds 3 stereo 16-bit samples: one whole frame survives.
  const WavAudio audio = parseWav(pcm16File(44100, 2, {100, -100, 7}, 100));
  EXPECT_EQ(audio.format, (AudioFormat{44100, 2, SampleFormat::int16, true, 0}));
  EXPECT_EQ(audio.frames(), 1u);
  // A frame is two channels of two bytes. Six bytes are present, so the last two are dropped.
  ASSERT_EQ(audio.bytes.size(), 4u);
  std::int16_t first = 0;
  std::memcpy(&first, audio.bytes.data(), 2);
  EXPECT_EQ(first, 100);
}

TEST(WavFile, RefusesWhatIsNotReadableAudio) {
  auto eightBit = pcm16File(8000, 1, {1}, 2);
  // The offset is 12 bytes of RIFF header, 8 of chunk header and 14 into the format fields; the
  // channel count at 22 is 2 bytes into them.
  eightBit[34] = 8;  // bits per sample
  auto noChannels = pcm16File(8000, 1, {1}, 2);
  noChannels[22] = 0;
  auto noData = pcm16File(8000, 1, {}, 0);
  // Removes the 8-byte header of the empty data chunk, leaving a file that ends after LIST.
  noData.resize(noData.size() - 8);
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases{
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
      {"8-bit samples", eightBit},
      {"no channels", noChannels},
      {"no data chunk", noData},
      {"data before format", [] {
         std::vector<std::uint8_t> out;
         tag(out, "RIFF");
         put(out, 12, 4);
         tag(out, "WAVE");
         tag(out, "data");
         put(out, 0, 4);
         return out;
       }()},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_THROW(parseWav(bytes), AudioFileError) << name;
  }
  EXPECT_THROW(readWavFile("/nonexistent/koravo.wav"), AudioFileError);
}

}  // namespace
}  // namespace koravo
