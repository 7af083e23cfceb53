/*
 * Joins recognised speech segments into a search text and builds the results page address from it.
 * query() takes its spaces from two sources, detected pauses and gaps between segment times, and
 * leaves it to normalizeQuery() to merge the doubles. searchURL() normalizes again, so it can be
 * given raw text as well.
 */
#include "KoravoCore/links/web_search.h"

#include "KoravoCore/text/utf8.h"

#include <unicode/uchar.h>

#include <cmath>
#include <set>

namespace koravo::WebSearch {
namespace {

bool finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

// Times are sums and differences of recognizer seconds; a gap of exactly the minimum must still count.
constexpr double kTimeTolerance = 1e-9;

}  // namespace

std::string query(const std::vector<Segment>& segments, const std::vector<Pause>& pauses) {
  std::vector<std::size_t> timed;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (finite(segments[i].start)) timed.push_back(i);
  }

  std::set<std::size_t> boundaries;
  if (!timed.empty()) {
    for (const auto& p : pauses) {
      if (!std::isfinite(p.start) || !std::isfinite(p.end) || p.end - p.start + kTimeTolerance < minimumPause) continue;
      const double mid = (p.start + p.end) / 2;
      // A pause becomes a space before the timed segment that starts nearest its middle. With
      // starts 0.2, 1.4 and 2.0, a pause from 1.0 to 1.6 has its middle at 1.3 and picks the
      // segment at 1.4.
      std::size_t best = timed.front();
      double bestDistance = std::fabs(*segments[best].start - mid);
      for (std::size_t i : timed) {
        const double d = std::fabs(*segments[i].start - mid);
        if (d < bestDistance) {  // ties keep the earlier segment
          best = i;
          bestDistance = d;
        }
      }
      boundaries.insert(best);
    }
  }

  std::string out;
  std::optional<double> latestEnd;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    if (boundaries.count(i) != 0 && !out.empty()) out += ' ';
    if (finite(s.start) && latestEnd && *s.start - *latestEnd + kTimeTolerance >= minimumPause && !out.empty()) out += ' ';
    out += s.text;
    // Keeping the maximum stops an overlapping segment from faking a gap: after ends 2.0 and 1.5,
    // a start at 2.1 is 0.1 away, not 0.6.
    if (finite(s.end)) latestEnd = latestEnd ? std::max(*latestEnd, *s.end) : *s.end;
  }
  return normalizeQuery(out);
}

std::string normalizeQuery(std::string_view text) {
  std::string out;
  bool pendingSpace = false;
  for (char32_t c : text::toCodePoints(text)) {
    if (c == U'。' || c == U'、' || u_isUWhiteSpace(static_cast<UChar32>(c))) {
      // The space is held back until another character follows, so none is written at either end.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += text::fromCodePoint(c);
  }
  return out;
}

std::optional<WebAddress> searchURL(std::string_view text, std::string_view host) {
  const std::string words = normalizeQuery(text);
  if (words.empty()) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char b : words) {
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '.' || b == '_' || b == '~';
    if (unreserved) {
      encoded += static_cast<char>(b);
    } else {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0xF];
    }
  }
  // parse() keeps the escapes made above as they are, but still returns nothing for a malformed
  // host.
  return WebAddress::parse("https://" + std::string(host) + "/search?q=" + encoded);
}

}  // namespace koravo::WebSearch
