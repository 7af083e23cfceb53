// A fresh folder under the system temp folder, removed with everything in it at the end of the test.
#pragma once

#include <filesystem>
#include <string>

namespace koravo::test {

class TempDir {
 public:
  // `prefix` keeps paths short: unix socket paths are limited to 104 bytes.
  explicit TempDir(const std::string& prefix = "kv");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace koravo::test
