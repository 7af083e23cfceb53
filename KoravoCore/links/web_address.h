// A parsed URI reference (RFC 3986), small enough for the saved-link checks: components as they appear
// in the absolute text, with characters a URI may not hold percent-encoded and non-ASCII hosts in IDNA form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class WebAddress {
 public:
  // Nothing when the text cannot be a URI: white space or control characters anywhere, a malformed
  // authority (bad port, unbalanced IP literal, forbidden host characters) or a host IDNA refuses.
  static std::optional<WebAddress> parse(std::string_view text);

  // The whole address, after encoding.
  const std::string& absoluteString() const { return text_; }

  // Absent parts are nullopt; an empty but present part ("https://:443", "https://@x") is an empty string.
  std::optional<std::string> scheme() const { return part(kScheme); }
  std::optional<std::string> user() const { return part(kUser); }
  std::optional<std::string> password() const { return part(kPassword); }
  std::optional<std::string> host() const { return part(kHost); }
  std::optional<std::string> port() const { return part(kPort); }
  std::string path() const { return part(kPath).value_or(std::string()); }
  std::optional<std::string> query() const { return part(kQuery); }
  std::optional<std::string> fragment() const { return part(kFragment); }

  bool operator==(const WebAddress& other) const { return text_ == other.text_; }

 private:
  // Every part is written in the absolute text as it is; each is kept as where it stands there, so a
  // saved link's address costs one string.
  enum Part : std::uint8_t { kScheme, kUser, kPassword, kHost, kPort, kPath, kQuery, kFragment, kParts };
  struct Span {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
  };

  WebAddress() = default;
  std::optional<std::string> part(Part which) const;
  // The part is what text_ gained since `begin`.
  void mark(Part which, std::size_t begin);

  std::string text_;
  std::array<Span, kParts> spans_{};
  std::uint8_t present_ = 0;
};

}  // namespace koravo
