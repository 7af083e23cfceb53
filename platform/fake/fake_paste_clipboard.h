// A clipboard in memory: what it holds, which entries were marked transient, and every restore.
#pragma once

#include "platform/ports/paste_clipboard_port.h"

#include <functional>
#include <set>
#include <utility>

namespace koravo::fake {

class FakePasteClipboard final : public PasteClipboardPort {
 public:
  Snapshot contents;
  bool transient = false;
  int restores = 0;
  std::uint64_t changes = 0;
  // Types whose owner does not hand their data over.
  std::set<std::string> unreadable;
  // Runs after the first type was read by a complete copy: another program writing meanwhile.
  std::function<void()> duringCopy;

  Snapshot snapshot() override { return contents; }
  std::optional<Snapshot> completeSnapshot() override {
    const Snapshot listed = contents;
    Snapshot copy;
    for (const auto& format : listed.formats) {
      if (unreadable.contains(format.first)) return std::nullopt;
      copy.formats.push_back(format);
      if (copy.formats.size() == 1 && duringCopy) std::exchange(duringCopy, nullptr)();
    }
    return copy;
  }
  std::uint64_t changeCount() override { return changes; }
  void writeTransientText(const std::string& text) override {
    contents.formats = {{"text/plain;charset=utf-8", text}};
    transient = true;
    ++changes;
  }
  bool stillHolds(const std::string& text) override {
    return transient && contents.formats.size() == 1 && contents.formats[0].second == text;
  }
  void restore(const Snapshot& snapshot) override {
    contents = snapshot;
    transient = false;
    ++restores;
    ++changes;
  }
  // Another program writes to the clipboard.
  void replaceByOther(const std::string& text) {
    contents.formats = {{"text/plain", text}};
    transient = false;
    ++changes;
  }
};

}  // namespace koravo::fake
