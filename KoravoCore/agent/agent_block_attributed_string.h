// Styled text of an opened mail or pull request: the characters in runs, each run with its emphasis
// and link. Two texts are equal when their characters and attributes are, however the runs were split.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace koravo {

class AttributedString {
 public:
  struct Attributes {
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strikethrough = false;
    std::optional<std::string> link;  // the URL the run opens

    bool operator==(const Attributes&) const = default;
  };

  struct Run {
    std::string text;
    Attributes attributes;
  };

  AttributedString() = default;
  // Plain text without attributes.
  explicit AttributedString(std::string text);
  explicit AttributedString(std::vector<Run> runs) : runs_(std::move(runs)) {}

  void append(std::string text);
  void append(std::string text, Attributes attributes);

  // As built: runs are neither merged nor dropped.
  const std::vector<Run>& runs() const { return runs_; }
  // All characters without their attributes.
  std::string characters() const;
  bool empty() const;

  // Characters compare under canonical equivalence; empty runs and the places where runs of the same
  // attributes were split do not count.
  friend bool operator==(const AttributedString& a, const AttributedString& b);

 private:
  std::vector<Run> runs_;
};

}  // namespace koravo
