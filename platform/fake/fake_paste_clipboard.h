// A clipboard in memory: what it holds, which entries were marked transient, and every restore.
#pragma once

#include "platform/ports/paste_clipboard_port.h"

namespace koravo::fake {

class FakePasteClipboard final : public PasteClipboardPort {
 public:
  Snapshot contents;
  bool transient = false;
  int restores = 0;

  Snapshot snapshot() override { return contents; }
  void writeTransientText(const std::string& text) override {
    contents.formats = {{"text/plain;charset=utf-8", text}};
    transient = true;
  }
  bool stillHolds(const std::string& text) override {
    return transient && contents.formats.size() == 1 && contents.formats[0].second == text;
  }
  void restore(const Snapshot& snapshot) override {
    contents = snapshot;
    transient = false;
    ++restores;
  }
  // Another program writes to the clipboard.
  void replaceByOther(const std::string& text) {
    contents.formats = {{"text/plain", text}};
    transient = false;
  }
};

}  // namespace koravo::fake
