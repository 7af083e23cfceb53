// Turns what a user or a coding assistant typed as a link address into a web address, or rejects it:
// only http and https addresses with a host and without credentials are accepted.
#pragma once

#include "KoravoCore/links/web_address.h"

#include <optional>
#include <string_view>

namespace koravo::SavedLinkURL {

// A text without a scheme (or a host with a port) gets "https://" in front; the scheme keeps the case
// in which it was typed.
std::optional<WebAddress> normalize(std::string_view text);

}  // namespace koravo::SavedLinkURL
