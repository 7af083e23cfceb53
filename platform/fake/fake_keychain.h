// An in-memory keyring for tests: counts the calls per kind and answers with a chosen status when
// told to fail.
#pragma once

#include "platform/ports/keychain_port.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace koravo::fake {

class FakeKeychain final : public KeychainPort {
 public:
  ReadResult read(const std::string& service, const std::string& account) override;
  std::int32_t write(const std::string& service, const std::string& account, std::string_view data) override;
  std::int32_t remove(const std::string& service, const std::string& account) override;

  // Stores bytes directly, as another program would.
  void put(const std::string& service, const std::string& account, std::string data);
  bool contains(const std::string& service, const std::string& account) const;

  // The next calls of that kind answer this status and change nothing; nullopt behaves normally.
  void failReads(std::optional<std::int32_t> status) { readFailure_ = status; }
  void failWrites(std::optional<std::int32_t> status) { writeFailure_ = status; }
  void failRemoves(std::optional<std::int32_t> status) { removeFailure_ = status; }

  int reads() const { return reads_; }
  int writes() const { return writes_; }
  int removes() const { return removes_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  std::optional<std::int32_t> readFailure_, writeFailure_, removeFailure_;
  int reads_ = 0, writes_ = 0, removes_ = 0;
};

}  // namespace koravo::fake
