// Puts one text on the clipboard for a selection edit and gives the user's clipboard back afterwards,
// but only while nothing else has written to the clipboard in between. Main thread only.
#pragma once

#include "platform/ports/paste_clipboard_port.h"

#include <memory>
#include <string>

namespace koravo {

class SelectionClipboard {
 public:
  // Keeps a full copy of the clipboard and writes the text in its place. Nothing, with the clipboard
  // untouched, when a type cannot be copied or the clipboard changed during the copy; nothing when the
  // text did not land (the copy is put back at once).
  static std::unique_ptr<SelectionClipboard> create(const std::string& text, PasteClipboardPort& clipboard);

  // Gives the copy back at most once, and only when the clipboard still holds our text.
  void restore();
  // Whether our text is still what the clipboard holds (nothing else wrote since, no restore yet).
  bool stillHeld() const { return written_ && clipboard_.stillHolds(text_); }

 private:
  SelectionClipboard(std::string text, PasteClipboardPort::Snapshot saved, PasteClipboardPort& clipboard)
      : text_(std::move(text)), saved_(std::move(saved)), clipboard_(clipboard) {}

  std::string text_;
  PasteClipboardPort::Snapshot saved_;
  PasteClipboardPort& clipboard_;
  bool written_ = true;
};

}  // namespace koravo
