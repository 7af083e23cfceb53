// Where a service's log lines go. A line carries the place that wrote it: the call site of the sink,
// or the place a forwarding sink hands on, so the debug log names the service's own file and line and
// never the lambda that routes the line.
#pragma once

#include <concepts>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace koravo {

class LogSink {
 public:
  using Write = std::function<void(std::string_view line, std::source_location where)>;

  LogSink() = default;
  LogSink(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): an absent sink, as for std::function
  // A sink that receives the place with the line.
  template <typename F>
  requires(!std::same_as<std::remove_cvref_t<F>, LogSink> &&
           std::invocable<std::remove_cvref_t<F>&, std::string_view, std::source_location>)
      LogSink(F&& write) {  // NOLINT(google-explicit-constructor)
    if (isPresent(write)) write_ = Write(std::forward<F>(write));
  }
  // A sink that has no use for the place (a test keeping lines, a plain text log).
  template <typename F>
  requires(!std::same_as<std::remove_cvref_t<F>, LogSink> &&
           !std::invocable<std::remove_cvref_t<F>&, std::string_view, std::source_location> &&
           std::invocable<std::remove_cvref_t<F>&, const std::string&>)
      LogSink(F&& write) {  // NOLINT(google-explicit-constructor)
    if (!isPresent(write)) return;
    write_ = [write = std::forward<F>(write)](std::string_view line, std::source_location) mutable {
      write(std::string(line));
    };
  }

  // Writes `line` as coming from the caller (or from `where`, when a sink hands a line on).
  void operator()(std::string_view line, std::source_location where = std::source_location::current()) const {
    if (write_) write_(line, where);
  }
  explicit operator bool() const { return static_cast<bool>(write_); }

 private:
  template <typename T>
  struct IsFunction : std::false_type {};
  template <typename R, typename... A>
  struct IsFunction<std::function<R(A...)>> : std::true_type {};
  // An empty std::function or a null function pointer is no sink.
  template <typename F>
  static bool isPresent(const F& write) {
    if constexpr (IsFunction<F>::value) {
      return static_cast<bool>(write);
    } else if constexpr (std::is_pointer_v<F>) {
      return write != nullptr;
    } else {
      return true;
    }
  }

  Write write_;
};

// The shared debug log, with each line's own place.
LogSink debugLogSink();

}  // namespace koravo
