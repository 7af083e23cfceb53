// Which item a follow-up request points at (「それ」, 「2つ目のメール」, 「＃12のPR」, ‘that email’,
// ‘the first one’, ‘PR #12’), read from the start of a Japanese request or from a whole English one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct AgentSelector {
  enum class Kind { Index, Number, It };

  Kind kind = Kind::It;
  // The position from 0 for Index (it may be negative or past the end: every user checks it against the
  // items it holds), the item's own number for Number, 0 for It.
  int value = 0;

  static AgentSelector index(int position) { return {Kind::Index, position}; }
  static AgentSelector number(int itemNumber) { return {Kind::Number, itemNumber}; }
  static AgentSelector it() { return {Kind::It, 0}; }

  friend bool operator==(const AgentSelector& a, const AgentSelector& b) {
    return a.kind == b.kind && (a.kind == Kind::It || a.value == b.value);
  }
};

namespace AgentReference {

struct JapaneseReference {
  AgentSelector selector;
  std::string rest;  // what follows the reference, without leading を, は, の, 、 and white space
  bool operator==(const JapaneseReference&) const = default;
};

// A reference at the very start of the text, or nothing.
std::optional<JapaneseReference> parseJapanese(std::string_view text);
// A selector only when the whole text (ends trimmed, any case) is a reference.
std::optional<AgentSelector> parseEnglish(std::string_view text);

}  // namespace AgentReference
}  // namespace koravo
