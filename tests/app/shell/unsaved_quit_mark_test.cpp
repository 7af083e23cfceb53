// The mark a quit with settings unsaved leaves for the next start: written into a state folder that may
// not exist yet, read once and gone after. A mark that cannot be read still says the quit left changes
// unsaved; anything but a file in its place is no mark and is left alone.
#include "app/shell/unsaved_quit_mark.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace koravo {
namespace {

namespace fs = std::filesystem;

TEST(UnsavedQuitMark, theNextStartReadsItOnceWithTheFolderAndTheKeys) {
  test::TempDir dir("kvmark");
  const fs::path state = dir.path() / "state" / "Koravo Voice";
  const UnsavedQuitMark written{dir.path() / "config", {"dictionary", "playSounds"}};
  ASSERT_TRUE(UnsavedQuitMark::write(state, written));
  struct stat info {};
  ASSERT_EQ(::stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the state folder it made is the user's alone";

  EXPECT_EQ(UnsavedQuitMark::take(state), written);
  EXPECT_FALSE(fs::exists(state / UnsavedQuitMark::kFileName));
  EXPECT_EQ(UnsavedQuitMark::take(state), std::nullopt) << "said once";

  ASSERT_TRUE(UnsavedQuitMark::write(state, written));
  EXPECT_TRUE(UnsavedQuitMark::remove(state));
  EXPECT_EQ(UnsavedQuitMark::take(state), std::nullopt) << "a mark taken back by a save that landed";
  EXPECT_TRUE(UnsavedQuitMark::remove(state)) << "nothing left to remove is no failure";
}

TEST(UnsavedQuitMark, aMarkThatCannotBeReadStillSaysTheQuitLeftChangesUnsaved) {
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "{\"settingsFolder\": "},
      {"not an object", "[\"/home/u/.config\"]"},
      {"a folder that is no text", "{\"settingsFolder\": 5, \"unsaved\": \"dictionary\"}"},
      {"larger than any mark", "{\"settingsFolder\": \"" + std::string(UnsavedQuitMark::kMaxFileBytes, 'x') + "\"}"},
  };
  for (const auto& [name, contents] : cases) {
    SCOPED_TRACE(name);
    test::TempDir dir("kvmark");
    std::ofstream(dir.path() / UnsavedQuitMark::kFileName) << contents;
    EXPECT_EQ(UnsavedQuitMark::take(dir.path()), UnsavedQuitMark{});
    EXPECT_FALSE(fs::exists(dir.path() / UnsavedQuitMark::kFileName));
  }
}

TEST(UnsavedQuitMark, aFolderInItsPlaceIsNoMarkAndStays) {
  test::TempDir dir("kvmark");
  fs::create_directories(dir.path() / UnsavedQuitMark::kFileName / "inside");
  EXPECT_EQ(UnsavedQuitMark::take(dir.path()), std::nullopt);
  EXPECT_TRUE(fs::exists(dir.path() / UnsavedQuitMark::kFileName / "inside"));
  EXPECT_FALSE(UnsavedQuitMark::write(dir.path(), {"/home/u/.config", {"dictionary"}}));
}

}  // namespace
}  // namespace koravo
