// A parsed URI reference (RFC 3986), small enough for the saved-link checks: components as they appear
// in the absolute text, with characters a URI may not hold percent-encoded and non-ASCII hosts in IDNA form.
#pragma once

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
  const std::optional<std::string>& scheme() const { return scheme_; }
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<std::string>& port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool operator==(const WebAddress& other) const { return text_ == other.text_; }

 private:
  WebAddress() = default;

  std::string text_;
  std::optional<std::string> scheme_;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::optional<std::string> host_;
  std::optional<std::string> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace koravo
