#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace koravo::test {

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  unsetenv(name.c_str());
}

void ScopedEnv::useHome(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "config");
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(root / "state");
  std::filesystem::create_directories(root / "cache");
  set("HOME", root.string());
  set("XDG_CONFIG_HOME", (root / "config").string());
  set("XDG_DATA_HOME", (root / "data").string());
  set("XDG_STATE_HOME", (root / "state").string());
  set("XDG_CACHE_HOME", (root / "cache").string());
}

}  // namespace koravo::test
