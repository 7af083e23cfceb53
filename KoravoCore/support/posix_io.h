// Small POSIX helpers shared by the writers of the program's own files.
#pragma once

#include <string_view>

namespace koravo {

// Writes every byte, resuming after interrupted or partial writes; false on any other error.
bool writeAll(int fd, std::string_view bytes);

}  // namespace koravo
