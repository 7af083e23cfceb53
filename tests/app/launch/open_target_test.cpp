/*
 * Checks the two functions that hand something to the system: openLink() for addresses and
 * openApp() for desktop entries. Both work on a fake workspace that records what it is given, so a
 * refused target shows as a missing record and an accepted one can be compared exactly. Refusals
 * arrive as exceptions, LaunchFailure for links and AppOpenError for applications, with text meant
 * for the user.
 */
#include "app/launch/voice_launch_controller.h"

#include "platform/fake/fake_workspace.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace koravo::VoiceLaunchController {
namespace {

// Turns the outcome of a call into a value: nullopt when it returns normally, the reason when it
// throws LaunchFailure. Other exceptions pass through and fail the test.
std::optional<Failure> failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const LaunchFailure& e) {
    EXPECT_EQ(e.what(), description(e.failure()));
    return e.failure();
  }
  return std::nullopt;
}

TEST(OpenLink, HandsOnlyCheckedWebAddressesToTheWorkspace) {
  // A nullopt marks an address that must be opened. Spaces around an address are accepted, a space
  // inside the host is not.
  const std::pair<const char*, std::optional<Failure>> cases[] = {
      {"https://example.com/a?b=1", std::nullopt},
      {"  example.com/docs ", std::nullopt},
      {"localhost:8080/x", std::nullopt},
      {"file:///etc/passwd", Failure::invalidURL},
      {"mailto:a@example.com", Failure::invalidURL},
      {"javascript:alert(1)", Failure::invalidURL},
      {"https://user:pw@example.com/", Failure::invalidURL},
      {"https://exa mple.com/", Failure::invalidURL},
  };
  fake::FakeWorkspace workspace;
  for (const auto& [url, failure] : cases) {
    SCOPED_TRACE(url);
    workspace.openedURLs.clear();
    EXPECT_EQ(failureOf([&] { openLink(url, workspace); }), failure);
    // A refused address must not reach the workspace at all, so the count is 0 with a failure and
    // 1 without.
    EXPECT_EQ(workspace.openedURLs.size(), failure ? 0U : 1U);
  }
  workspace.openedURLs.clear();
  openLink("example.com/docs", workspace);
  EXPECT_EQ(workspace.openedURLs, (std::vector<std::string>{"https://example.com/docs"}));

  // The address is valid this time, so the failure comes from the workspace and has its own
  // reason.
  workspace.openSucceeds = false;
  EXPECT_EQ(failureOf([&] { openLink("https://example.com/", workspace); }), Failure::openFailed);
}

TEST(OpenApp, StartsTheEntrysCommandOrSaysWhyNot) {
  test::TempDir dir("app");
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // openApp() reads it. No files are passed, so %U vanishes and the arguments are "okapp" and
  // "--new".
  std::ofstream(dir / "ok.desktop") << "[Desktop Entry]\nType=Application\nName=Ok\nExec=okapp --new %U\nPath=/srv\n";
  std::ofstream(dir / "shell.desktop") << "[Desktop Entry]\nType=Application\nName=Shell\nExec=okapp; rm -rf ~\n";
  fake::FakeWorkspace workspace;

  openApp({"Ok", dir / "ok.desktop", "ok.desktop"}, workspace);
  ASSERT_EQ(workspace.launched.size(), 1U);
  EXPECT_EQ(workspace.launched[0].arguments, (std::vector<std::string>{"okapp", "--new"}));
  EXPECT_EQ(workspace.launched[0].workingDirectory, std::filesystem::path("/srv"));

  EXPECT_THROW(openApp({"Shell", dir / "shell.desktop", "shell.desktop"}, workspace), AppOpenError);
  EXPECT_THROW(openApp({"Gone", dir / "gone.desktop", "gone.desktop"}, workspace), AppOpenError);
  // Still the one launch from above: the entry with the shell syntax and the missing file both
  // failed before anything was started.
  EXPECT_EQ(workspace.launched.size(), 1U);

  workspace.launchError = "No such file or directory";
  try {
    openApp({"Ok", dir / "ok.desktop", "ok.desktop"}, workspace);
    ADD_FAILURE() << "no error";
  } catch (const AppOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "アプリを起動できませんでした") << "the system's English words reach the user";
  }
}

}  // namespace
}  // namespace koravo::VoiceLaunchController
