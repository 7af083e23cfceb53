// Text helpers shared by the English agent rule families: fixed patterns read by their groups, and
// trimming of a given set of characters.
#pragma once

#include "KoravoCore/agent/english_agent_rules.h"
#include "KoravoCore/text/fixed_pattern.h"

#include <unicode/regex.h>

#include <string>
#include <string_view>

namespace koravo::EnglishAgentRules {

// The flags of the patterns that the rules read through `captures`.
inline constexpr uint32_t kCaptureFlags = UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL;

// `captures` over a fixed pattern compiled once (with kCaptureFlags, or whatever flags it was made with).
std::optional<Captures> capturesOf(const text::FixedPattern& pattern, std::string_view text);

// `text` without the characters of `set` at either end.
std::string trimmedOf(std::string_view text, std::u16string_view set);

// Group `index` of `c`, or the empty text when it did not take part.
inline std::string group(const Captures& c, std::size_t index) {
  return index < c.size() && c[index] ? *c[index] : std::string();
}

}  // namespace koravo::EnglishAgentRules
