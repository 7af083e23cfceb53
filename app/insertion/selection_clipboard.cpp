#include "app/insertion/selection_clipboard.h"

namespace koravo {

std::unique_ptr<SelectionClipboard> SelectionClipboard::create(const std::string& text, PasteClipboardPort& clipboard) {
  // The user's clipboard is only borrowed when it can be given back whole: a type that cannot be read,
  // or a copy by another program in the middle of ours, leaves it untouched and the edit goes without it.
  const std::uint64_t noted = clipboard.changeCount();
  std::optional<PasteClipboardPort::Snapshot> copy = clipboard.completeSnapshot();
  if (!copy || clipboard.changeCount() != noted) return nullptr;
  PasteClipboardPort::Snapshot saved = std::move(*copy);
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
