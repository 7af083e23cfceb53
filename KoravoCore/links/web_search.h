#pragma once
// Values of the voiced web search: recognised pieces of speech with their audio times, and detected pauses.

#include <optional>
#include <string>

namespace koravo::WebSearch {

// A silence of at least this many seconds separates two search words.
inline constexpr double minimumPause = 0.45;

struct Segment {
  std::string text;
  std::optional<double> start;  // seconds on the recognizer's audio timeline; absent without a time range
  std::optional<double> end;

  bool operator==(const Segment&) const = default;
};

struct Pause {
  double start = 0;  // seconds of fed audio when the silence began
  double end = 0;    // seconds when speech resumed

  bool operator==(const Pause&) const = default;
};

}  // namespace koravo::WebSearch
