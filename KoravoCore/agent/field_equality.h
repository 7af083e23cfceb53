// Field-by-field equality of the agent's plain values: texts under canonical equivalence (no folding, no
// trimming), optionals by presence then value, lists position by position, everything else by its own ==.
#pragma once

#include "KoravoCore/text/canonical_equivalence.h"

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace koravo::FieldEquality {

// Declared before any is defined: each may compare values through the others.
inline bool same(const std::string& a, const std::string& b);
template <typename T>
bool same(const T& a, const T& b);
template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b);
template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b);

inline bool same(const std::string& a, const std::string& b) { return text::canonicallyEquivalent(a, b); }

template <typename T>
bool same(const T& a, const T& b) {
  return a == b;
}

template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || same(*a, *b);
}

template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

// `fields` gives a record's members as a tuple of references (std::tie), in declaration order.
template <typename Record, typename Fields>
bool sameFields(const Record& a, const Record& b, Fields fields) {
  return std::apply(
      [&](const auto&... left) {
        return std::apply([&](const auto&... right) { return (same(left, right) && ...); }, fields(b));
      },
      fields(a));
}

}  // namespace koravo::FieldEquality
