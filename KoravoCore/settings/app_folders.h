// The folders that every persistent file of the application lives in, per build variant and the XDG
// base directories. Nothing here touches the disk.
#pragma once

#include <filesystem>

namespace koravo {

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path homeDirectory();

// $XDG_DATA_HOME (default ~/.local/share) + the variant's application name.
std::filesystem::path appSupportDirectory();
// $XDG_STATE_HOME (default ~/.local/state) + the variant's application name.
std::filesystem::path logsDirectory();
// $XDG_CONFIG_HOME (default ~/.config) + "koravo-voice": one JSON document per defaults domain.
std::filesystem::path defaultsDirectory();

}  // namespace koravo
