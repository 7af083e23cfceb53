// The desktop clipboard through QClipboard, with every MIME type kept for the restore. Main thread only.
#pragma once

#include "platform/ports/paste_clipboard_port.h"

#include <QObject>

#include <memory>

class QMimeData;

namespace koravo {

class X11ClipboardProbe;

class QtPasteClipboard final : public PasteClipboardPort {
 public:
  QtPasteClipboard();
  ~QtPasteClipboard() override;

  Snapshot snapshot() override;
  std::optional<Snapshot> completeSnapshot() override;
  std::uint64_t changeCount() override;
  void writeTransientText(const std::string& text) override;
  bool stillHolds(const std::string& text) override;
  void restore(const Snapshot& snapshot) override;

 private:
  // The contents we put there; the clipboard owns it and deletes it when replaced, so it is only
  // compared, never dereferenced.
  const QMimeData* written_ = nullptr;
  // Counts the clipboard's change notifications from the first question on; owns the connection.
  std::unique_ptr<QObject> changeWatch_;
  std::uint64_t changes_ = 0;
  // Asks the X server what Qt cannot tell; none off X11.
  std::unique_ptr<X11ClipboardProbe> probe_;
  bool probeOpened_ = false;
  X11ClipboardProbe* probe();
};

}  // namespace koravo
