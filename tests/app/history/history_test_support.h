// Shared pieces of the history tests: a store in a temporary folder, entries with float audio, a secret
// store in memory, and running a coroutine while the test drives the engine.
#pragma once

#include "KoravoCore/history/history_store.h"
#include "KoravoCore/secrets/secret_store.h"
#include "tests/support/event_pump.h"

#include <QCoroTask>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo::test {

inline std::vector<std::uint8_t> floatSamples(std::size_t count, float amplitude = 0.25F) {
  std::vector<std::uint8_t> bytes(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const float v = amplitude * static_cast<float>(std::sin(static_cast<double>(i) * 2 * 3.14159265 * 440 / 16000));
    std::memcpy(bytes.data() + i * 4, &v, 4);
  }
  return bytes;
}

inline HistoryEntry entryAt(WallTime date, std::string text, HistoryEntry::Kind kind = HistoryEntry::Kind::dictation) {
  HistoryEntry entry;
  entry.id = Uuid::random();
  entry.date = date;
  entry.kind = kind;
  entry.heard = text;
  entry.text = std::move(text);
  return entry;
}

class MemorySecretStore : public SecretStore {
 public:
  std::optional<std::string> read(std::string_view account) override {
    const auto it = secrets.find(std::string(account));
    return it == secrets.end() ? std::nullopt : std::optional(it->second);
  }
  void write(std::string_view value, std::string_view account) override { secrets[std::string(account)] = value; }
  bool remove(std::string_view account) override {
    secrets.erase(std::string(account));
    return true;
  }
  std::map<std::string, std::string> secrets;
};

// The outcome of a coroutine that runs on while the test drives it.
template <typename T>
struct Pending {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out) {
  try {
    out->value = co_await task;
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

template <typename T>
std::shared_ptr<Pending<T>> launch(QCoro::Task<T> task) {
  auto out = std::make_shared<Pending<T>>();
  settleInto(std::move(task), out);
  return out;
}

// Waits for the engine's and the file reader's threads, never for a timer of the code under test.
inline bool waitFor(const std::function<bool()>& done) { return pumpUntil(done, std::chrono::seconds(10)); }

}  // namespace koravo::test
