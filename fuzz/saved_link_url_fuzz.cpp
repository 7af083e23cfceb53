// The saved-link address parser: an address it accepts is stored as its absolute text, and that
// text is accepted again as the very same address (what was checked is what is opened).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/links/web_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = koravo::SavedLinkURL::normalize(text);
  if (!url) return 0;
  const auto again = koravo::SavedLinkURL::normalize(url->absoluteString());
  if (!again || again->absoluteString() != url->absoluteString()) __builtin_trap();
  const auto parsed = koravo::WebAddress::parse(url->absoluteString());
  if (!parsed || parsed->absoluteString() != url->absoluteString()) __builtin_trap();
  return 0;
}
