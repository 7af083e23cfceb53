// Finding the text the last dictation inserted right before a plain caret, from what the field
// reports: its whole text and its selection in UTF-16 code units. A field whose offsets lie outside its
// text never makes this read outside it.
#pragma once

#include <optional>
#include <string_view>

namespace koravo {

struct InsertedTextRange {
  long start = 0;   // UTF-16 offset
  long length = 0;  // UTF-16 units, as the field holds the text
  bool operator==(const InsertedTextRange&) const = default;
};

// Where `inserted` sits when the selection is a caret (length 0) with it right before the caret,
// compared by canonical equivalence (a field may hold the text composed or decomposed); none otherwise.
std::optional<InsertedTextRange> insertedTextBeforeCaret(std::string_view value, long location, long length,
                                                         std::string_view inserted);

}  // namespace koravo
