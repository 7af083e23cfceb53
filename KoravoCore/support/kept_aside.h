// A file of the user's data that could not be read is kept beside its place as "<name>.unreadable", then
// ".unreadable.2", ".unreadable.3", ...: by renaming it or giving it a second name, never by copying it, and
// never over an earlier one. There is no last number, so no count of earlier ones ever stops a save.
#pragma once

#include <filesystem>
#include <optional>

namespace koravo {

enum class KeepAside {
  // The file leaves its place to make way for a new one (whatever stands there: a folder, a link, ...).
  move,
  // The regular file stays in its place too, until a write replaces it. When an earlier one holds the same
  // bytes it is kept already: that one is named and no new name is made.
  link,
};

// Where the file is kept, or none (errno says why).
std::optional<std::filesystem::path> keepFileAside(const std::filesystem::path& path, KeepAside how);

}  // namespace koravo
