// Reads a whole file that the program does not control (its own stores, another program's settings,
// /proc). Whatever stands in the file's place — a folder, a FIFO, a device, a dangling link, a file it
// may not read — comes back as an error value: the read never throws and never waits on a writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace koravo {

enum class FileReadError {
  none,
  // Nothing at all at the path (a dangling link is not "missing": something is there).
  missing,
  // Something is there but cannot be opened: no permission, a dangling link, a loop of links.
  cannotOpen,
  // Opened, but a folder, FIFO, socket or device rather than a regular file.
  notRegularFile,
  // Larger than the reader accepts; nothing was read.
  tooLarge,
  // The read itself failed part way.
  cannotRead,
};

// An English reason for a log line.
std::string_view describe(FileReadError error);

struct FileContents {
  std::string bytes;
  FileReadError error = FileReadError::none;
  // The system's error number behind `error`, when there was one.
  int systemError = 0;

  bool ok() const { return error == FileReadError::none; }
  // The error's reason with the system's words for it, for a log line or an error's text.
  std::string reason() const;
};

// The whole content of the regular file at `path` (links followed). Every reader names the most it takes:
// a larger file is tooLarge, found by its size before a byte is read, so it costs no time or memory.
FileContents readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

// Whether a regular file of at most `maxBytes` that may be read stands at `path` (none when it does),
// without reading it.
FileReadError checkRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

}  // namespace koravo
