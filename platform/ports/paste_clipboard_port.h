// The clipboard as paste delivery uses it: a full copy of what it holds (every type), our text in its
// place, and putting the copy back.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace koravo {

class PasteClipboardPort {
 public:
  struct Snapshot {
    // (MIME type, data) in the order the clipboard listed them; empty for an empty clipboard.
    std::vector<std::pair<std::string, std::string>> formats;
    bool operator==(const Snapshot&) const = default;
  };

  virtual ~PasteClipboardPort() = default;
  virtual Snapshot snapshot() = 0;
  // Replaces the contents with the text, marked so clipboard managers do not record it.
  virtual void writeTransientText(const std::string& text) = 0;
  // Whether the clipboard still holds exactly what writeTransientText put there.
  virtual bool stillHolds(const std::string& text) = 0;
  // Replaces the contents with the snapshot; an empty snapshot clears the clipboard.
  virtual void restore(const Snapshot& snapshot) = 0;
};

}  // namespace koravo
