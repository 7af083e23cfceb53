// Folders for the user's data: every folder that has to be made is made readable by its owner only.
#pragma once

#include <filesystem>

namespace koravo {

// Makes `folder` and any missing parents (mode 0700); existing folders keep their permissions.
// True when the folder exists afterwards.
bool makePrivateFolders(const std::filesystem::path& folder);

}  // namespace koravo
