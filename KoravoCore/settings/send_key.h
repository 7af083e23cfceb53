// Which key stroke sends after an insertion: Command+Return (Ctrl+Return here) or Return alone.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace koravo {

// `return_` is the case "return" (a C++ keyword).
enum class SendKey { commandReturn, return_ };

inline constexpr std::array<SendKey, 2> kAllSendKeys{SendKey::commandReturn, SendKey::return_};

// "commandReturn" or "return".
std::string_view rawValue(SendKey key);
// Matches the raw values exactly; any other text gives none.
std::optional<SendKey> sendKeyFromRawValue(std::string_view raw);

}  // namespace koravo
