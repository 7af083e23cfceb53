// The telephone numbers and e-mail addresses by which a message can reach one person, normalised,
// without repeats, the most promising first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

struct MessageHandle {
  std::string value;    // "+" and digits, digits only, or a trimmed e-mail address
  std::string display;  // as the record writes it, trimmed
  bool likelyIMessage = false;
  bool operator==(const MessageHandle&) const = default;
};

namespace MessageHandles {

// Mobile and foreign numbers, then e-mail addresses, then other numbers; at most `limit`.
std::vector<MessageHandle> handles(const std::vector<std::string>& emails, const std::vector<std::string>& phones,
                                   std::string_view regionCode, std::size_t limit);

// Nothing below 5 digits; a national number in region "JP" gets "+81" for its leading 0.
std::optional<std::string> normalizedPhone(std::string_view phone, std::string_view regionCode);

}  // namespace MessageHandles
}  // namespace koravo
