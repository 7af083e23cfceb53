// A 128-bit universally unique identifier: random creation and the standard text form
// (8-4-4-4-12 hexadecimal digits).
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class Uuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The nil UUID (all zero).
  Uuid() = default;
  explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

  // A random (version 4) UUID.
  static Uuid random();
  // The standard text form in either letter case; any other text gives none.
  static std::optional<Uuid> fromString(std::string_view text);

  // The standard text form in upper case, as the stored data of the product has always had it.
  std::string toString() const;
  const Bytes& bytes() const { return bytes_; }

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  Bytes bytes_{};
};

}  // namespace koravo

template <>
struct std::hash<koravo::Uuid> {
  std::size_t operator()(const koravo::Uuid& uuid) const noexcept {
    std::size_t h = 0;
    for (auto b : uuid.bytes()) h = h * 131 + b;
    return h;
  }
};
