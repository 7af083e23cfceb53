// A code host the agent asks about pull requests and runs.
#pragma once

#include "app/agent/connector.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace koravo {

// A value, or the user-facing reason there is none.
template <typename T>
struct CodeHostResult {
  std::optional<T> value;
  std::string failure;

  static CodeHostResult success(T v) { return {std::move(v), {}}; }
  static CodeHostResult failed(std::string reason) { return {std::nullopt, std::move(reason)}; }
  bool ok() const { return value.has_value(); }
};

class CodeHost : public Connector {
 public:
  // The signed-in account's login.
  virtual QCoro::Task<CodeHostResult<std::string>> login() = 0;
  // The names ("owner/name") of the repositories the account works on.
  virtual QCoro::Task<CodeHostResult<std::vector<std::string>>> repositoryNames() = 0;
};

}  // namespace koravo
