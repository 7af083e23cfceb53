#pragma once
// What the machine itself plays (the other applications' output), delivered as mono float samples.

#include <cstddef>
#include <exception>
#include <functional>

namespace koravo {

class SystemAudioError : public std::exception {
 public:
  enum class Code { noDisplay, noPermission };

  explicit SystemAudioError(Code code) : code_(code) {}
  Code code() const { return code_; }
  const char* what() const noexcept override {
    return code_ == Code::noDisplay ? "no output to capture from" : "no permission to capture system audio";
  }
  bool operator==(const SystemAudioError& other) const { return code_ == other.code_; }

 private:
  Code code_;
};

class SystemAudioSource {
 public:
  // Runs on the source's own thread for every block of samples.
  using Handler = std::function<void(const float* samples, size_t count, double sampleRate)>;

  virtual ~SystemAudioSource() = default;
  // Throws SystemAudioError, or std::runtime_error with the backend's text.
  virtual void start(Handler handler) = 0;
  // Stops delivering; no handler call runs after it returns. Never fails.
  virtual void stop() = 0;
};

}  // namespace koravo
