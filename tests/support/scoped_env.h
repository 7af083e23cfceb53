// Sets environment variables for the life of the object and restores the earlier values afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace koravo::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

  // Points HOME and the XDG folders (config, data, state, cache, runtime) into `root`.
  void useHome(const std::filesystem::path& root);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace koravo::test
