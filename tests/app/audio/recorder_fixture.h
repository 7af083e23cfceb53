/*
 * Gives recorder tests a fixture that holds the fake hardware, the scheduler, the worker and the
 * recorder, with helpers that run coroutine tasks to their end, build audio buffers and read
 * samples back. A test starts a session, feeds buffers to a fake engine, advances time and stops.
 * Callbacks and log lines are appended to vectors under one mutex, and the getters copy them out
 * under the same mutex.
 */
#pragma once
// A recorder over fake hardware and virtual time, with every callback and log line recorded.

#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <optional>
#include <type_traits>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/audio_recorder.h"
#include "platform/fake/fake_audio_hardware.h"
#include "tests/support/manual_scheduler.h"

namespace koravo::test {

namespace detail {
// Turns a task that may throw into one that does not: the value goes to out or the exception to
// error. Both references point at locals of awaitTask, which stays in waitFor until this coroutine
// has ended.
template <typename T>
QCoro::Task<bool> settle(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error) {
  try {
    out = co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  co_return true;
}
// The same for a task without a value; it needs its own version because there is no
// optional<void>.
inline QCoro::Task<bool> settleVoid(QCoro::Task<void> task, std::exception_ptr& error) {
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  co_return true;
}
}  // namespace detail

inline void awaitTask(QCoro::Task<void> task) {
  std::exception_ptr error;
  QCoro::waitFor(detail::settleVoid(std::move(task), error));
  if (error) std::rethrow_exception(error);
}

// Runs the task to its end in a nested loop and rethrows its error here (QCoro's waitFor would hang on one).
template <typename T>
T awaitTask(QCoro::Task<T> task) {
  std::optional<T> out;
  std::exception_ptr error;
  QCoro::waitFor(detail::settle(std::move(task), out, error));
  if (error) std::rethrow_exception(error);
  // Reached only when no error was stored, and in that case settle has filled out.
  return std::move(*out);
}

// Channel 0 gets one value and the other channels another, so a test can tell which channel was
// used. 16-bit samples are scaled and cut off: 0.1 becomes 3276.
inline AudioBuffer constantBuffer(const AudioFormat& format, uint32_t frames, float channel0, float others = 0.0F) {
  AudioBuffer buffer(format, frames);
  buffer.setFrameLength(frames);
  for (uint32_t c = 0; c < format.channels; ++c) {
    for (uint32_t i = 0; i < frames; ++i) {
      const float v = c == 0 ? channel0 : others;
      // An accessor that returns null is skipped, so one loop serves float and 16-bit buffers. The
      // stride is the distance between two samples of the same channel.
      if (float* f = buffer.floatChannel(c)) f[i * buffer.stride()] = v;
      if (int16_t* s = buffer.int16Channel(c)) s[i * buffer.stride()] = static_cast<int16_t>(v * 32767.0F);
    }
  }
  return buffer;
}

// Recorded bytes as the 32-bit float samples they hold.
inline std::vector<float> floats(const std::vector<std::byte>& bytes) {
  // The division drops an incomplete last sample: 10 bytes give 2 floats. An empty input skips the
  // copy, as its data pointers may be null.
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

class RecorderFixture : public testing::Test {
 public:
  using Code = CaptureError::Code;

  RecorderFixture() {
    worker = std::make_shared<AudioCaptureWorker>();
    recorder = AudioRecorder::create(worker, hardware, scheduler, [this](const std::string& line) {
      std::lock_guard guard(mutex);
      logs.push_back(line);
    });
  }

  // The recorder goes first and the drain then finishes queued work while the lists and the mutex
  // still exist; the callbacks hold a pointer to this fixture.
  ~RecorderFixture() override {
    recorder.reset();
    worker->drain();
  }

  CaptureCallbacks callbacks() {
    CaptureCallbacks c;
    c.onAudioBuffer = [this](const AudioBuffer&) { record("buffer"); };
    c.onPCM = [this] { record("pcm"); };
    c.onMicLive = [this] { record("live"); };
    // Takes the lock itself instead of calling record(), because it writes two lists together and
    // the mutex cannot be locked twice by one thread.
    c.onAudioLevel = [this](float level) {
      std::lock_guard guard(mutex);
      levels.push_back(level);
      events.push_back("level");
    };
    c.onFailure = [this](const CaptureError& error) {
      std::lock_guard guard(mutex);
      failures.push_back(error.code());
      events.push_back("failure");
    };
    return c;
  }

  void record(const char* event) {
    std::lock_guard guard(mutex);
    events.push_back(event);
  }

  // The false leaves system audio out; a test that wants it calls the recorder directly with true.
  AudioRecorder::InputInfo start(QUuid id, std::string uid = "") {
    return awaitTask(recorder->start(id, std::move(uid), false, callbacks()));
  }

  // The start's error, or an empty string when it succeeded.
  template <typename Error>
  bool startFailsWith(QUuid id, std::string uid, std::function<void(const Error&)> check = nullptr) {
    // True only for an error of the given type: a start that succeeds and one that throws
    // something else both give false.
    try {
      start(id, std::move(uid));
    } catch (const Error& error) {
      if (check) check(error);
      return true;
    } catch (...) {
      return false;
    }
    return false;
  }

  std::vector<std::byte> stop(QUuid id) { return awaitTask(recorder->stop(id)); }

  // Moves virtual time and lets the work that timers handed to the worker run.
  void advance(Duration by) {
    scheduler.advance(by);
    worker->drain();
  }

  // Returns a copy, so the caller can search it without the lock while more lines arrive.
  std::vector<std::string> logLines() {
    std::lock_guard guard(mutex);
    return logs;
  }
  bool logged(const std::string& fragment) {
    auto lines = logLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  }
  std::vector<Code> failureCodes() {
    std::lock_guard guard(mutex);
    return failures;
  }
  std::vector<std::string> eventList() {
    std::lock_guard guard(mutex);
    return events;
  }
  void clearRecords() {
    std::lock_guard guard(mutex);
    logs.clear();
    events.clear();
    failures.clear();
    levels.clear();
  }

  // The form in which the recorder writes ids into its log: upper case, no braces.
  static std::string idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

  ManualScheduler scheduler;
  FakeAudioHardware hardware;
  std::shared_ptr<AudioCaptureWorker> worker;
  std::shared_ptr<AudioRecorder> recorder;

  // Guards the four lists below, which callbacks may fill from a thread other than the test's.
  std::mutex mutex;
  std::vector<std::string> logs;
  std::vector<std::string> events;
  std::vector<Code> failures;
  std::vector<float> levels;
};

}  // namespace koravo::test
