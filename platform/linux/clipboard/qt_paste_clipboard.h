// The desktop clipboard through QClipboard, with every MIME type kept for the restore. Main thread only.
#pragma once

#include "platform/ports/paste_clipboard_port.h"

class QMimeData;

namespace koravo {

class QtPasteClipboard final : public PasteClipboardPort {
 public:
  Snapshot snapshot() override;
  void writeTransientText(const std::string& text) override;
  bool stillHolds(const std::string& text) override;
  void restore(const Snapshot& snapshot) override;

 private:
  // The contents we put there; the clipboard owns it and deletes it when replaced, so it is only
  // compared, never dereferenced.
  const QMimeData* written_ = nullptr;
};

}  // namespace koravo
