#include "app/agent/google_meeting_service.h"

#include "KoravoCore/i18n/strings.h"
#include "app/agent/google_service.h"
#include "platform/fake/fake_process_runner.h"
#include "platform/linux/process/posix_process_runner.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using Failure = MeetingHelper::Failure;

TEST(MeetingHelperFailureTest, errorWordsAreComparedExactlyAfterTrimming) {
  struct Case {
    const char* subcommand;
    bool signal;
    std::string standardError;
    Failure expected;
  };
  const Case cases[] = {
      {"accounts", false, "ACCOUNT_NOT_FOUND", Failure::accountNotFound},
      {"accounts", false, "AUTH_REQUIRED\n", Failure::authentication},
      {"accounts", false, " \t ACCESS_DENIED \r\n", Failure::accessDenied},
      {"create-space", false, "MEET_PERMISSION_REQUIRED", Failure::permission},
      {"create-event", false, "MEET_NOT_ALLOWED\n", Failure::notSupported},
      {"create-event", false, "OUTCOME_UNKNOWN", Failure::outcomeUnknown},
      {"accounts", false, "EVENT_LIMIT", Failure::limit},
      {"accounts", false, "auth_required\n", Failure::readFailed},
      {"accounts", false, "Error: AUTH_REQUIRED", Failure::readFailed},
      {"accounts", false, "AUTH_REQUIRED\nTraceback ...", Failure::readFailed},
      {"accounts", false, "", Failure::readFailed},
      {"accounts", false, "Traceback (most recent call last):\n", Failure::readFailed},
      {"accounts", false, "AUTH_REQUIRED\xff", Failure::readFailed},
      // A creation ended by a signal may have happened: never reported as anything it could be retried on.
      {"create-event", true, "AUTH_REQUIRED", Failure::outcomeUnknown},
      {"create-space", true, "", Failure::outcomeUnknown},
      {"create-space", true, "\xff\xfe", Failure::outcomeUnknown},
      {"accounts", true, "EVENT_LIMIT\n", Failure::limit},
      {"accounts", true, "", Failure::readFailed},
      {"", true, "", Failure::readFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeetingHelper::failureForUnsuccessfulRun(c.subcommand, c.signal, c.standardError), c.expected)
        << c.subcommand << " / " << c.signal << " / " << c.standardError;
  }
}

TEST(MeetingHelperFailureTest, descriptionsAreTheTextsUsersSee) {
  const DisplayLanguage before = currentDisplayLanguage();
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  EXPECT_EQ(MeetingHelper::description(Failure::authentication),
            "Google連携の認証が無効です。このアカウントを再認証してください");
  EXPECT_EQ(MeetingHelper::description(Failure::outcomeUnknown),
            "作成結果を確認できません。重複を避けるため再発行していません");
  EXPECT_EQ(MeetingHelper::description(Failure::connector), "Googleの会議連携を利用できません");
  setCurrentDisplayLanguage(DisplayLanguage::English);
  for (Failure f : {Failure::accountNotFound, Failure::authentication, Failure::accessDenied, Failure::permission,
                    Failure::notSupported, Failure::outcomeUnknown, Failure::readFailed, Failure::limit,
                    Failure::connector}) {
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
    const std::string japanese = MeetingHelper::description(f);
    setCurrentDisplayLanguage(DisplayLanguage::English);
    EXPECT_TRUE(hasEnglishText(japanese)) << japanese;
    EXPECT_NE(MeetingHelper::description(f), japanese);
  }
  setCurrentDisplayLanguage(before);
}

TEST(MeetingHelperAccountsTest, decodesOnlyCompleteWellTypedAccountLists) {
  using Account = MeetingHelper::Account;
  EXPECT_EQ(MeetingHelper::decodeAccounts(
                R"([{"id":"work","label":"仕事","email":"a@example.com","authorized":true,"extra":1},
                    {"id":"home","label":"","email":"b@example.com","authorized":false}])"),
            (std::vector<Account>{{"work", "仕事", "a@example.com", true}, {"home", "", "b@example.com", false}}));
  EXPECT_EQ(MeetingHelper::decodeAccounts("[]"), std::vector<Account>{});
  for (const char* bad : {"", "   ", "{}", "null", "[1]", "[{\"id\":\"x\",\"label\":\"l\",\"email\":\"e\"}]",
                          "[{\"id\":1,\"label\":\"l\",\"email\":\"e\",\"authorized\":true}]",
                          "[{\"id\":\"x\",\"label\":\"l\",\"email\":\"e\",\"authorized\":\"true\"}]",
                          "[{\"id\":\"x\",\"label\":null,\"email\":\"e\",\"authorized\":true}]",
                          "[{\"id\":\"\xff\",\"label\":\"l\",\"email\":\"e\",\"authorized\":true}]", "[{]"}) {
    EXPECT_EQ(MeetingHelper::decodeAccounts(bad), std::nullopt) << bad;
  }
}

TEST(GoogleServiceTest, accountsByRawValueAndTheToolPath) {
  const std::pair<GoogleService::Account, const char*> accounts[] = {{GoogleService::Account::business, "business"},
                                                                    {GoogleService::Account::keltrap, "keltrap"},
                                                                    {GoogleService::Account::morvane, "morvane"},
                                                                    {GoogleService::Account::personal, "personal"}};
  for (const auto& [account, raw] : accounts) {
    EXPECT_EQ(GoogleService::rawValue(account), raw);
    EXPECT_EQ(GoogleService::accountFromRawValue(raw), account);
  }
  for (const char* other : {"Business", "", "work"}) EXPECT_EQ(GoogleService::accountFromRawValue(other), std::nullopt);
  EXPECT_EQ(GoogleService::helperToolPath("/home/u"), std::filesystem::path("/home/u/.local/bin/pelloq"));
}

// The helper protocol over real child processes: the interpreter is a venv "python" made by the test that
// runs its script with /bin/sh, so the helpers are small shell scripts.
class MeetingHelperProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    writeExecutable(venvPython(), "#!/bin/sh\nexec /bin/sh \"$@\"\n");
  }
  std::filesystem::path venvPython() const {
    return home.path() / ".claude/skills/pelloq-multi/venv/bin/python";
  }
  static void writeExecutable(const std::filesystem::path& path, const std::string& text, mode_t mode = 0755) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
  }
  std::filesystem::path helper(const std::string& body) {
    const auto path = home.path() / "meeting_google.py";
    std::ofstream(path) << body << "\n";
    return path;
  }
  GoogleMeetingService::Outcome run(const std::string& body, std::vector<std::string> arguments,
                                    std::chrono::milliseconds timeout = 10s) {
    return GoogleMeetingService::runHelper(runner, home.path(), helper(body), arguments, timeout, 200ms);
  }
  static void expectNoChildLeft() {
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  }

  test::TempDir home{"kvmeet"};
  PosixProcessRunner runner;
};

TEST_F(MeetingHelperProcessTest, theHelperGetsItsArgumentsAndItsOutputIsReturnedOnSuccess) {
  const auto outcome = run("printf '%s,' \"$0\" \"$@\"", {"create-space", "--account", "work; rm -rf ~"});
  ASSERT_TRUE(outcome.ok()) << outcome.description();
  EXPECT_EQ(*outcome.output, (home.path() / "meeting_google.py").string() + ",create-space,--account,work; rm -rf ~,");
  const auto empty = run("exit 0", {"accounts"});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty.output, "");
}

TEST_F(MeetingHelperProcessTest, errorWordsOnStandardErrorBecomeTheirFailures) {
  struct Case {
    const char* body;
    Failure expected;
  };
  const Case cases[] = {
      {"printf 'ACCOUNT_NOT_FOUND' >&2; exit 2", Failure::accountNotFound},
      {"echo AUTH_REQUIRED >&2; exit 1", Failure::authentication},
      {"echo ACCESS_DENIED >&2; exit 1", Failure::accessDenied},
      {"echo MEET_PERMISSION_REQUIRED >&2; exit 1", Failure::permission},
      {"echo MEET_NOT_ALLOWED >&2; exit 1", Failure::notSupported},
      {"echo OUTCOME_UNKNOWN >&2; exit 1", Failure::outcomeUnknown},
      {"echo EVENT_LIMIT >&2; exit 1", Failure::limit},
      {"echo auth_required >&2; exit 1", Failure::readFailed},
      {"echo 'Traceback: boom' >&2; echo AUTH_REQUIRED >&2; exit 1", Failure::readFailed},
      // A word on standard output does not count.
      {"echo EVENT_LIMIT; exit 1", Failure::readFailed},
      {"printf '\\377\\376' >&2; exit 1", Failure::readFailed},
      // A signal from elsewhere ends a listing: the word it wrote still counts.
      {"echo EVENT_LIMIT >&2; kill -KILL $$", Failure::limit},
  };
  for (const Case& c : cases) {
    const auto outcome = run(c.body, {"accounts"});
    EXPECT_FALSE(outcome.ok()) << c.body;
    EXPECT_EQ(outcome.failure, c.expected) << c.body;
  }
  expectNoChildLeft();
}

TEST_F(MeetingHelperProcessTest, aHangingHelperIsStoppedAndACreationReportsAnUnknownOutcome) {
  struct Case {
    const char* subcommand;
    const char* body;
    Failure expected;
  };
  const Case cases[] = {
      {"create-event", "echo AUTH_REQUIRED >&2; exec sleep 30", Failure::outcomeUnknown},
      {"create-space", "trap '' TERM; while :; do sleep 1; done", Failure::outcomeUnknown},
      // Stopped at the time-out though it exits with a status of its own: the creation may have happened.
      {"create-event", "trap 'exit 1' TERM; echo AUTH_REQUIRED >&2; while :; do sleep 1; done",
       Failure::outcomeUnknown},
      {"accounts", "echo EVENT_LIMIT >&2; exec sleep 30", Failure::limit},
      {"accounts", "trap '' TERM; while :; do sleep 1; done", Failure::readFailed},
  };
  for (const Case& c : cases) {
    const auto outcome = run(c.body, {c.subcommand}, 200ms);
    EXPECT_EQ(outcome.failure, c.expected) << c.subcommand << ": " << c.body;
    expectNoChildLeft();
  }
}

TEST_F(MeetingHelperProcessTest, aHelperThatCannotRunIsAFailureNotAResult) {
  // The script is missing: the interpreter itself fails.
  const auto outcome =
      GoogleMeetingService::runHelper(runner, home.path(), home.path() / "absent.py", {"accounts"}, 10s, 200ms);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.failure, Failure::readFailed);
}

TEST(MeetingHelperInterpreterTest, theVenvInterpreterWhenExecutableElseSystemPython) {
  fake::FakeProcessRunner runner;
  const std::filesystem::path home = "/home/u";
  const std::string venv = "/home/u/.claude/skills/pelloq-multi/venv/bin/python";
  GoogleMeetingService::runHelper(runner, home, "/opt/kv/meeting_google.py", {"accounts"});
  runner.executables.insert(venv);
  GoogleMeetingService::runHelper(runner, home, "/opt/kv/meeting_google.py", {"create-event", "x"});
  ASSERT_EQ(runner.requests.size(), 2u);
  EXPECT_EQ(runner.requests[0].arguments,
            (std::vector<std::string>{"/usr/bin/python3", "/opt/kv/meeting_google.py", "accounts"}));
  EXPECT_EQ(runner.requests[1].arguments,
            (std::vector<std::string>{venv, "/opt/kv/meeting_google.py", "create-event", "x"}));
  EXPECT_EQ(runner.requests[0].timeout, std::chrono::seconds(85));
}

TEST(MeetingHelperInterpreterTest, aStartFailureCarriesTheSystemsReason) {
  fake::FakeProcessRunner runner;
  runner.respond = [](const ProcessRequest&) {
    ProcessResult r;
    r.startError = ENOENT;
    return r;
  };
  const auto outcome = GoogleMeetingService::runHelper(runner, "/home/u", "/x.py", {"accounts"});
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.startError, ENOENT);
  EXPECT_EQ(outcome.description(), std::strerror(ENOENT));
}

class MeetingAccountsTest : public MeetingHelperProcessTest {
 protected:
  GoogleMeetingService::AccountsOutcome accounts(const std::filesystem::path& script) {
    GoogleMeetingService service(runner, {home.path(), script}, 10s, 200ms);
    return QCoro::waitFor(service.accounts());
  }
  void installTool() { writeExecutable(GoogleService::helperToolPath(home.path()), "#!/bin/sh\n"); }
};

TEST_F(MeetingAccountsTest, listsTheAccountsTheHelperPrints) {
  installTool();
  const auto script = helper(
      "[ \"$1\" = accounts ] || exit 9\n"
      "echo '[{\"id\":\"work\",\"label\":\"仕事\",\"email\":\"w@example.com\",\"authorized\":true}]'");
  const auto outcome = accounts(script);
  ASSERT_TRUE(outcome.accounts) << outcome.error.description();
  EXPECT_EQ(*outcome.accounts, (std::vector<MeetingHelper::Account>{{"work", "仕事", "w@example.com", true}}));
}

TEST_F(MeetingAccountsTest, aMissingToolOrScriptAndBadOutputAreTypedFailures) {
  struct Case {
    const char* name;
    bool tool;
    bool toolExecutable;
    bool script;
    const char* body;
    Failure expected;
  };
  const Case cases[] = {
      {"no tool", false, false, true, "echo []", Failure::connector},
      {"tool not executable", true, false, true, "echo []", Failure::connector},
      {"no script", true, true, false, "", Failure::connector},
      {"empty output", true, true, true, "exit 0", Failure::readFailed},
      {"garbage output", true, true, true, "echo 'Signed in as someone'", Failure::readFailed},
      {"error word", true, true, true, "echo ACCESS_DENIED >&2; exit 1", Failure::accessDenied},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(home.path() / ".local");
    if (c.tool) {
      writeExecutable(GoogleService::helperToolPath(home.path()), "#!/bin/sh\n", c.toolExecutable ? 0755 : 0644);
    }
    const auto script = c.script ? helper(c.body) : home.path() / "absent.py";
    const auto outcome = accounts(script);
    EXPECT_EQ(outcome.accounts, std::nullopt) << c.name;
    EXPECT_EQ(outcome.error.failure, c.expected) << c.name;
  }
}

TEST_F(MeetingAccountsTest, theSharedInstanceListsThroughThePlatformsRunner) {
  installTool();
  const auto script = helper("echo '[]'");
  GoogleMeetingService::setUpShared(runner, {home.path(), script});
  ASSERT_NE(GoogleMeetingService::shared(), nullptr);
  const auto outcome = QCoro::waitFor(GoogleMeetingService::shared()->accounts());
  EXPECT_EQ(outcome.accounts, std::vector<MeetingHelper::Account>{});
  const auto installed = GoogleMeetingService::installedPaths();
  EXPECT_EQ(installed.helperScript.filename(), "meeting_google.py");
  EXPECT_EQ(installed.helperScript.parent_path(), QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace
}  // namespace koravo
