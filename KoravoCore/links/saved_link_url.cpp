#include "KoravoCore/links/saved_link_url.h"

#include "KoravoCore/links/link_pattern.h"
#include "KoravoCore/text/ascii_case.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/uchar.h>

namespace koravo::SavedLinkURL {
namespace {

const LinkPattern& hostWithPort() {
  static const LinkPattern p("^(?:localhost|[A-Za-z0-9.-]+\\.[A-Za-z0-9-]+):[0-9]+(?:/|$)");
  return p;
}

const LinkPattern& hasScheme() {
  static const LinkPattern p("^[A-Za-z][A-Za-z0-9+.-]*:");
  return p;
}

}  // namespace

std::optional<WebAddress> normalize(std::string_view input) {
  std::string t = text::trimmed(input);
  if (t.empty()) return std::nullopt;
  for (char32_t cp : text::toCodePoints(t)) {
    const auto c = static_cast<UChar32>(cp);
    if (u_charType(c) == U_CONTROL_CHAR || u_isUWhiteSpace(c)) return std::nullopt;
  }
  // The port test comes first: "localhost:8080" also looks like a scheme.
  if (hostWithPort().find(t) || !hasScheme().find(t)) t = "https://" + t;

  auto address = WebAddress::parse(t);
  if (!address) return std::nullopt;
  const std::string scheme = text::asciiLowercased(address->scheme().value_or(""));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!address->host() || address->host()->empty()) return std::nullopt;
  if (address->user() || address->password()) return std::nullopt;
  return address;
}

}  // namespace koravo::SavedLinkURL
