#include "app/insertion/selection_clipboard.h"

namespace koravo {

std::unique_ptr<SelectionClipboard> SelectionClipboard::create(const std::string& text, PasteClipboardPort& clipboard) {
  PasteClipboardPort::Snapshot saved = clipboard.snapshot();
  clipboard.writeTransientText(text);
  if (!clipboard.stillHolds(text)) {
    clipboard.restore(saved);
    return nullptr;
  }
  return std::unique_ptr<SelectionClipboard>(new SelectionClipboard(text, std::move(saved), clipboard));
}

void SelectionClipboard::restore() {
  const bool wasWritten = written_;
  written_ = false;
  // Something else wrote after us: its content stays.
  if (!wasWritten || !clipboard_.stillHolds(text_)) return;
  clipboard_.restore(saved_);
}

}  // namespace koravo
