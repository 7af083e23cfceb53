// What the formatting model is told about the field the text goes to: the front application's name
// and the text already in the field (both read at the key press).
#pragma once

#include <optional>
#include <string>

namespace koravo {

struct FormattingPromptContext {
  std::optional<std::string> appName;
  // The last 400 user-perceived characters of the field's text; absent when unreadable or blank.
  std::optional<std::string> surroundingText;
  bool operator==(const FormattingPromptContext&) const = default;
};

}  // namespace koravo
