/*
 * Computes a field's new text from a recorded selection, names the results of an edit for output,
 * and tells which application is edited by paste. The replacement is worked out in UTF-16, the
 * unit of the recorded offsets, and converted back at the end.
 */
#include "KoravoCore/insertion/selection_edit.h"

#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// An offset that falls between the two halves of a surrogate pair names no character boundary.
bool isBoundary(const std::u16string& s, std::size_t offset) {
  return offset == 0 || offset >= s.size() || !isLowSurrogate(s[offset]);
}

}  // namespace

std::optional<std::string> SelectionEditSnapshot::replacing(std::string_view replacement, bool allowInsertion) const {
  if (location < 0 || length < 0) return std::nullopt;
  if (length == 0 && !allowInsertion) return std::nullopt;
  std::u16string v = text::toUtf16(value);
  const auto size = static_cast<unsigned long>(v.size());
  const auto loc = static_cast<unsigned long>(location);
  const auto len = static_cast<unsigned long>(length);
  // Subtracting avoids a sum that could wrap: with size 10, location 8 and length 5, only 2 units
  // remain, so there is no result.
  if (size < loc || size - loc < len) return std::nullopt;
  if (!isBoundary(v, loc) || !isBoundary(v, loc + len)) return std::nullopt;
  // Offsets alone may fit a text that differs from what was selected; the reported text must match
  // exactly. For a caret it must be empty.
  if (text::fromUtf16(std::u16string_view(v).substr(loc, len)) != selectedText) return std::nullopt;
  v.replace(loc, len, text::toUtf16(replacement));
  return text::fromUtf16(v);
}

std::string_view selectionEditResultName(SelectionEditResult result) {
  switch (result) {
    case SelectionEditResult::applied: return "applied";
    case SelectionEditResult::unchanged: return "unchanged";
    case SelectionEditResult::changed: return "changed";
    case SelectionEditResult::unavailable: return "unavailable";
    case SelectionEditResult::unconfirmed: return "unconfirmed";
  }
  return "unknown";
}

// The match is exact, and a missing identifier gives false.
bool SelectionEditCompatibility::prefersStandardPaste(const std::optional<std::string>& bundleIdentifier) {
  return bundleIdentifier && *bundleIdentifier == "com.openai.codex";
}

}  // namespace koravo
