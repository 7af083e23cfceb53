// What a code-host request lists: pull requests (the user's own, those awaiting the user's review, or all)
// or workflow runs, optionally narrowed to a repository or topic as said.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace koravo {

struct GitHubQuery {
  struct PullRequests {
    std::optional<std::string> scope;
    bool mine = false;
    bool review = false;
    bool all = false;
    friend bool operator==(const PullRequests&, const PullRequests&);
  };
  struct Runs {
    std::optional<std::string> scope;
    friend bool operator==(const Runs&, const Runs&);
  };

  std::variant<PullRequests, Runs> query{PullRequests{}};

  friend bool operator==(const GitHubQuery&, const GitHubQuery&) = default;
};

}  // namespace koravo
