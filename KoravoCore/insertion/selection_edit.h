// What a verified selection edit works with: the record of a field's selection at the key press, the
// results of a write and of the whole edit, which applications must be edited through the clipboard,
// and the port through which the edit reads and writes the field. Offsets are UTF-16 code units.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct SelectionEditSnapshot {
  std::string value;  // the whole text of the field
  long location = 0;
  long length = 0;  // 0 = a caret
  std::string selectedText;  // as the field reports it

  bool operator==(const SelectionEditSnapshot&) const = default;

  // The field's text after replacing the selection; none when the snapshot is not a consistent
  // selection (offsets outside the text or inside a character, a selected text that is not the text
  // at those offsets, or a caret where a caret is not allowed).
  std::optional<std::string> replacing(std::string_view replacement, bool allowInsertion) const;
};

enum class SelectionWriteResult {
  submitted,    // the field accepted the write
  unsupported,  // the field offers no such write
  uncertain,    // not made, or its outcome is unknown
};

enum class SelectionEditResult { applied, unchanged, changed, unavailable, unconfirmed };

std::string_view selectionEditResultName(SelectionEditResult result);

namespace SelectionEditCompatibility {
// Applications whose fields take a direct write badly; they are edited through the clipboard.
bool prefersStandardPaste(const std::optional<std::string>& bundleIdentifier);
}  // namespace SelectionEditCompatibility

// How the verified edit reaches one field. All calls are synchronous and made on the main thread.
class SelectionEditPort {
 public:
  virtual ~SelectionEditPort() = default;
  // A fresh reading of the field, or none when it cannot be read (or is no longer the captured one).
  virtual std::optional<SelectionEditSnapshot> snapshot() = 0;
  virtual std::optional<std::string> readValue() {
    auto s = snapshot();
    if (!s) return std::nullopt;
    return s->value;
  }
  virtual bool supportsDirectWrite() = 0;
  virtual SelectionWriteResult writeSelectedText(const std::string& text) = 0;
  // Replaces the selection through the clipboard; true when the paste keystroke was sent.
  virtual bool pasteReplacement(const std::string& text) = 0;
};

}  // namespace koravo
