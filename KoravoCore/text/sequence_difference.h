// The shortest edit script between two sequences (Myers' difference algorithm): which positions of
// the first are removed and which of the second are inserted; the rest pair up in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace koravo::text {

struct SequenceDifference {
  std::vector<bool> removed;   // per position of the old sequence
  std::vector<bool> inserted;  // per position of the new sequence
};

// Past this many edits the two sequences are treated as wholly different, which bounds the memory of
// the search (it grows with the square of the edits).
inline constexpr std::size_t kMaximumDifferenceEdits = 1000;

template <typename T>
SequenceDifference sequenceDifference(const std::vector<T>& a, const std::vector<T>& b) {
  const long n = static_cast<long>(a.size());
  const long m = static_cast<long>(b.size());
  SequenceDifference out{std::vector<bool>(a.size(), false), std::vector<bool>(b.size(), false)};
  const long maxEdits = std::min<long>(n + m, static_cast<long>(kMaximumDifferenceEdits));
  const long offset = maxEdits + 1;
  std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
  // trace[d]: the frontier before round d, diagonals -d…d only.
  std::vector<std::vector<long>> trace;
  long found = -1;
  for (long d = 0; d <= maxEdits; ++d) {
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    for (long k = -d; k <= d; k += 2) {
      long x;
      if (k == -d || (k != d && v[static_cast<std::size_t>(offset + k - 1)] < v[static_cast<std::size_t>(offset + k + 1)])) {
        x = v[static_cast<std::size_t>(offset + k + 1)];
      } else {
        x = v[static_cast<std::size_t>(offset + k - 1)] + 1;
      }
      long y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      v[static_cast<std::size_t>(offset + k)] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    if (found >= 0) break;
  }
  if (found < 0) {
    std::fill(out.removed.begin(), out.removed.end(), true);
    std::fill(out.inserted.begin(), out.inserted.end(), true);
    return out;
  }
  // Walk back through the saved frontiers, marking the one edit of each round.
  long x = n;
  long y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& saved = trace[static_cast<std::size_t>(d)];
    const auto prev = [&](long diagonal) { return saved[static_cast<std::size_t>(diagonal + d)]; };
    const long k = x - y;
    const long prevK = (k == -d || (k != d && prev(k - 1) < prev(k + 1))) ? k + 1 : k - 1;
    const long prevX = prev(prevK);
    const long prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      --x;
      --y;
    }
    if (prevK == k + 1) {
      out.inserted[static_cast<std::size_t>(prevY)] = true;  // down: b[prevY] inserted
    } else {
      out.removed[static_cast<std::size_t>(prevX)] = true;  // right: a[prevX] removed
    }
    x = prevX;
    y = prevY;
  }
  return out;
}

}  // namespace koravo::text
