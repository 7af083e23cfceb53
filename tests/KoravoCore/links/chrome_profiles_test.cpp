/*
 * Checks how Chrome's profile list is read from its "Local State" JSON and where that file is
 * looked for. Each case writes a whole state file and lists it, comparing either the profiles or
 * the failure lines in the debug log. Unusable state gives an empty list and not an error to the
 * caller.
 */
#include "KoravoCore/links/chrome_profiles.h"

#include "tests/KoravoCore/links/captured_debug_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace koravo {
namespace {

using ChromeProfiles::Profile;

class ChromeProfilesTest : public ::testing::Test {
 protected:
  // Each call overwrites the same file, so one test can try several states in turn; the stream is
  // closed before the list is read.
  std::vector<Profile> listOf(const std::string& json) {
    std::ofstream(file_, std::ios::binary) << json;
    return ChromeProfiles::list(file_);
  }
  test::TempDir dir_{"chrome"};
  std::filesystem::path file_ = dir_ / "Local State";
};

TEST_F(ChromeProfilesTest, LabelsRepeatedNamesByDomainOrMailHost) {
  const auto profiles = listOf(R"({"profile": {"info_cache": {
      "Profile 3": {"name": "Work", "user_name": "a@corp.example", "hosted_domain": "corp.example"},
      "Default": {"name": "Work", "user_name": "b@gmail.com", "hosted_domain": "NO_HOSTED_DOMAIN"},
      "Profile 1": {"name": "Home", "hosted_domain": "home.example"},
      "Profile 2": {"user_name": "c@example.com"},
      "Profile 4": {"name": "Spare"},
      "Profile 5": {"name": "Spare", "hosted_domain": "NO_HOSTED_DOMAIN"},
      "Profile 6": {"name": "Odd", "user_name": "x@@y@"},
      "Profile 7": {"name": "Odd", "user_name": "plain"}
  }}, "other": 1})");
  // Profiles keep the order of the JSON. Only repeated names get a suffix: the hosted domain, or
  // the mail host when the domain is absent or NO_HOSTED_DOMAIN. "x@@y@" gives "y", the last part
  // that is not empty, and "plain" is used whole. Both "Spare" profiles have neither, so their
  // labels stay equal. A profile without a name shows its key.
  EXPECT_EQ(profiles, (std::vector<Profile>{
                          {"Work (corp.example)", "Profile 3", "a@corp.example", "corp.example"},
                          {"Work (gmail.com)", "Default", "b@gmail.com", "NO_HOSTED_DOMAIN"},
                          {"Home", "Profile 1", "", "home.example"},
                          {"Profile 2", "Profile 2", "c@example.com", ""},
                          {"Spare", "Profile 4", "", ""},
                          {"Spare", "Profile 5", "", "NO_HOSTED_DOMAIN"},
                          {"Odd (y)", "Profile 6", "x@@y@", ""},
                          {"Odd (plain)", "Profile 7", "plain", ""},
                      }));
}

TEST_F(ChromeProfilesTest, MalformedStateGivesNoProfilesAndOneLogLinePerCall) {
  // The log must be redirected before the first list call, or its failure line would be missed in
  // the count.
  test::CapturedDebugLog log;
  const char* cases[] = {
      "not json",
      "[]",
      R"({"profile": []})",
      R"({"profile": {}})",
      R"({"profile": {"info_cache": []}})",
      R"({"profile": {"info_cache": {"Default": "text"}}})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    EXPECT_TRUE(listOf(json).empty());
  }
  EXPECT_TRUE(ChromeProfiles::list(dir_ / "missing").empty());
  // Six malformed files plus the missing one make 7 lines.
  EXPECT_EQ(log.count("[Agent] Chrome のプロフィールの一覧を読めない"), 7);

  listOf(R"({"profile": {"info_cache": {}}})");
  EXPECT_EQ(log.count("[Agent] Chrome のプロフィールの一覧を読めない"), 7) << "an empty cache is no failure";
}

TEST(ChromeProfilesPath, LivesUnderTheUsersConfigFolder) {
  test::ScopedEnv env;
  env.set("HOME", "/home/u");
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(ChromeProfiles::localStatePath(), "/home/u/.config/google-chrome/Local State");
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(ChromeProfiles::localStatePath(), "/cfg/google-chrome/Local State");
}

}  // namespace
}  // namespace koravo
