#pragma once
// Values of the voiced web search: recognised pieces of speech with their audio times, and detected pauses.

#include "KoravoCore/links/web_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The search engine the results page comes from; only the host is a choice, path and query item are fixed.
inline constexpr std::string_view kDefaultSearchHost = "www.google.com";

// The search words, with a space wherever the speaker paused (a detected pause, or a gap between two
// timed segments) of at least minimumPause.
std::string query(const std::vector<Segment>& segments, const std::vector<Pause>& pauses);

// Ideographic commas and full stops become spaces; white space runs collapse to one space, none at the ends.
std::string normalizeQuery(std::string_view text);

// https://<host>/search?q=<words>, every byte but the unreserved ones percent-encoded (so "+" is "%2B"
// and never read as a space); nothing when the words are empty.
std::optional<WebAddress> searchURL(std::string_view text, std::string_view host = kDefaultSearchHost);

}  // namespace koravo::WebSearch
