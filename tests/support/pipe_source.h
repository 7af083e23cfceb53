// The microphone of the headless test desktop: PulseAudio's pipe source (scripts/test-env), which reads
// signed 16-bit mono samples at 48 kHz from the named pipe in KORAVO_TEST_PIPE_SOURCE.
#pragma once

#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/audio/audio_converter.h"
#include "KoravoCore/audio/audio_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace koravo::test {

inline constexpr double kPipeSourceRate = 48000;

// The pipe's path when the source is there to be written, else null.
inline const char* pipeSourcePath() {
  const char* path = std::getenv("KORAVO_TEST_PIPE_SOURCE");
  return path != nullptr && ::access(path, W_OK) == 0 ? path : nullptr;
}

// Writes s16le mono 48 kHz samples into the pipe the source reads from. The sound server takes them as
// fast as it plays them, so a write returns about when all but the pipe's buffer has been heard.
class PipeWriter {
 public:
  explicit PipeWriter(const char* path) : fd_(::open(path, O_WRONLY | O_CLOEXEC)) {}
  ~PipeWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Shrinks the pipe's buffer (the kernel rounds up to a page), so that finishing a write means the
  // sound server has read nearly all of it.
  void shrinkBuffer(int bytes) {
    if (fd_ >= 0) ::fcntl(fd_, F_SETPIPE_SZ, bytes);
  }
  bool write(const std::vector<int16_t>& samples) {
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    size_t left = samples.size() * sizeof(int16_t);
    while (left > 0) {
      const ssize_t n = ::write(fd_, bytes, left);
      if (n <= 0) return false;
      bytes += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// 16 kHz speech as the pipe source's 48 kHz samples.
inline std::vector<int16_t> toPipeSourceRate(const std::vector<int16_t>& samples16k) {
  const AudioFormat in{16000, 1, SampleFormat::int16, true, 0};
  const AudioFormat out{kPipeSourceRate, 1, SampleFormat::int16, true, 0};
  auto converter = makeAudioConverter(in, out);
  if (!converter || samples16k.empty()) return {};
  // The filter holds back its last few frames until later input comes: a little silence pushes them out.
  std::vector<int16_t> padded = samples16k;
  padded.insert(padded.end(), 256, 0);
  const auto frames = static_cast<uint32_t>(padded.size());
  AudioBuffer input(in, frames);
  input.setFrameLength(frames);
  std::memcpy(input.int16Channel(0), padded.data(), padded.size() * sizeof(int16_t));
  AudioBuffer output(out, frames * 3 + 64);
  if (!converter->convert(input, output)) return {};
  const int16_t* data = output.int16Channel(0);
  std::vector<int16_t> result(data, data + output.frameLength());
  return result;
}

// Plays samples into the pipe source on a thread of its own, as a person would speak into the
// microphone: about in real time.
class PipeSourcePlayer {
 public:
  ~PipeSourcePlayer() { wait(); }

  // Starts playing 16 kHz mono speech followed by `tailSeconds` of silence; false when the pipe
  // source is not there.
  bool play(const std::vector<int16_t>& speech16k, double tailSeconds = 0.3) {
    wait();
    const char* path = pipeSourcePath();
    if (path == nullptr) return false;
    done_ = false;
    ok_ = false;
    // Converted there too: the caller's thread may be an event loop that must keep turning.
    thread_ = std::thread([this, path, speech16k, tailSeconds] {
      std::vector<int16_t> samples = toPipeSourceRate(speech16k);
      samples.insert(samples.end(), static_cast<size_t>(kPipeSourceRate * tailSeconds), 0);
      PipeWriter pipe(path);
      pipe.shrinkBuffer(4096);
      ok_ = pipe.isOpen() && pipe.write(samples);
      done_ = true;
    });
    return true;
  }
  bool finished() const { return done_; }
  // Whether everything was written (after finished()).
  bool succeeded() const { return ok_; }
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
  std::atomic<bool> ok_{false};
};

}  // namespace koravo::test
