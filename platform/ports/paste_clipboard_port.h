// The clipboard as paste delivery uses it: a full copy of what it holds (every type), our text in its
// place, and putting the copy back.
#pragma once

#include <cstdint>
#include <optional>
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
  // Lenient: a type whose data cannot be read is left out.
  virtual Snapshot snapshot() = 0;
  // All or nothing: none when the data of any listed type cannot be read.
  virtual std::optional<Snapshot> completeSnapshot() = 0;
  // Goes up with every write to the clipboard, this program's and others'.
  virtual std::uint64_t changeCount() = 0;
  // Replaces the contents with the text, marked so clipboard managers do not record it.
  virtual void writeTransientText(const std::string& text) = 0;
  // Whether the clipboard still holds exactly what writeTransientText put there.
  virtual bool stillHolds(const std::string& text) = 0;
  // Replaces the contents with the snapshot; an empty snapshot clears the clipboard.
  virtual void restore(const Snapshot& snapshot) = 0;
};

}  // namespace koravo
