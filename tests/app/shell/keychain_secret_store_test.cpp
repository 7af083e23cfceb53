/*
 * Exercises a secret store that caches what it learns from a fake keyring, and the text shown when
 * a save fails. The fake counts reads and can fail reads, writes or removes with a chosen status,
 * so a test tells a cached answer from a query by the count. The cache holds values and known
 * absences, but a refused read or delete leaves neither behind, and the next read asks the
 * keyring. A failed write throws KeychainError, while a refused read or remove returns nothing or
 * false and logs a line.
 */
#include "app/shell/keychain_secret_store.h"

#include "KoravoCore/i18n/strings.h"
#include "app/shell/keychain_error.h"
#include "platform/fake/fake_keychain.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace koravo {
namespace {

using namespace keychain_status;

// These texts serve both the failed write test and the table of error texts, so the store and
// KeychainError are held to the same wording.
const std::string kNoServiceText =
    "キーリングのサービス（Secret Service）が動いていないため、保存できませんでした。Debianではgnome-keyringパッケージが提供します。";
const std::string kPromptClosedText =
    "キーリングの確認画面が閉じられたため、キーは保存されていません。もう一度保存して、開いた画面でキーリングのパスワードを入れてください。";
const std::string kLockedText =
    "キーリングがロックされたままのため、キーは保存されていません。もう一度保存して、キーリングのパスワードを入れてロックを解除してください。";

class KeychainSecretStoreTest : public testing::Test {
 protected:
  const std::string service{"svc.api-key"};
  fake::FakeKeychain keychain;
  std::vector<std::string> logLines;
  // Built from service and keychain and logging into logLines, so it has to stay the last member.
  KeychainSecretStore store{service, keychain, [this](std::string_view line) { logLines.emplace_back(line); }};
};

TEST_F(KeychainSecretStoreTest, KnownAbsentAccountIsNotQueriedTwice) {
  EXPECT_EQ(store.read("openAI"), std::nullopt);
  EXPECT_EQ(store.read("openAI"), std::nullopt);
  // The first read found no item and the store kept that answer; the second never reached the
  // keyring.
  EXPECT_EQ(keychain.reads(), 1);
  // Another program adding the item is not seen until restart: the cache decides.
  keychain.put(service, "openAI", "sk-later");
  EXPECT_EQ(store.read("openAI"), std::nullopt);
}

TEST_F(KeychainSecretStoreTest, KnownValueIsServedFromCache) {
  keychain.put(service, "custom", "sk-1");
  EXPECT_EQ(store.read("custom"), "sk-1");
  EXPECT_EQ(store.read("custom"), "sk-1");
  EXPECT_EQ(keychain.reads(), 1);
}

TEST_F(KeychainSecretStoreTest, WriteThenReadThenDeleteWithoutAskingTheKeyring) {
  // A write fills the cache along with the keyring and a remove records the absence, so none of
  // the three reads below adds to the count.
  store.write("sk-new", "speech.avalon");
  EXPECT_EQ(store.read("speech.avalon"), "sk-new");
  store.write("sk-updated", "speech.avalon");
  EXPECT_EQ(store.read("speech.avalon"), "sk-updated");
  EXPECT_TRUE(store.remove("speech.avalon"));
  EXPECT_EQ(store.read("speech.avalon"), std::nullopt);
  EXPECT_EQ(keychain.reads(), 0);
  EXPECT_FALSE(keychain.contains(service, "speech.avalon"));
}

// A read or a delete the keyring refused is logged with its status and what it means (a desktop without a
// keyring service says so in the log as in the windows); the read is asked again the next time.
TEST_F(KeychainSecretStoreTest, RefusedReadsAndDeletesAreLoggedInWordsAndReadsAreAskedAgain) {
  struct Case {
    std::int32_t status;
    std::string words;
  };
  const Case cases[] = {
      {kNotAvailable, "キーリングのサービス（Secret Service）が動いていない"},
      {kAuthFailed, "キーリングがロックされたまま"},
      {kUserCanceled, "キーリングの確認画面が閉じられた"},
      {kDeleteRefused, "キーリングが削除を断った"},
      {kUnimplemented, "キーリングがこの操作に対応していない"},
      {kInternal, "キーリングの内部エラー"},
      {-25308, "キーリングの思わぬ答え"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Each case needs its own keyring and store: its last read caches the value, which would
    // answer the next case's read before the failure could show.
    fake::FakeKeychain kc;
    std::vector<std::string> lines;
    KeychainSecretStore s(service, kc, [&](std::string_view l) { lines.emplace_back(l); });
    kc.put(service, "openRouter", "sk-or");
    kc.failReads(c.status);
    kc.failRemoves(c.status);
    EXPECT_EQ(s.read("openRouter"), std::nullopt);
    EXPECT_FALSE(s.remove("openRouter"));
    // Both lines end alike. For kInternal the tail is "（status -2070）: キーリングの内部エラー".
    const std::string said = "（status " + std::to_string(c.status) + "）: " + c.words;
    EXPECT_EQ(lines, (std::vector<std::string>{"[Keychain] 読めなかった" + said, "[Keychain] 削除できなかった" + said}));
    // An empty optional lifts the failure. Finding the value now shows that the refusal was not
    // remembered as an absent account.
    kc.failReads(std::nullopt);
    EXPECT_EQ(s.read("openRouter"), "sk-or");
    // One refused read and one that succeeded; the remove in between does not read.
    EXPECT_EQ(kc.reads(), 2);
  }
}

TEST_F(KeychainSecretStoreTest, DataThatIsNotUtf8ReadsAsNone) {
  // The byte 0xff occurs nowhere in UTF-8. The unusable value is remembered as absent, so the
  // second read does not ask again.
  keychain.put(service, "openAI", std::string("\xff\xfe", 2));
  EXPECT_EQ(store.read("openAI"), std::nullopt);
  EXPECT_EQ(store.read("openAI"), std::nullopt);
  EXPECT_EQ(keychain.reads(), 1);
}

TEST_F(KeychainSecretStoreTest, FailedWriteKeepsPreviousValueAndReportsStatus) {
  // Puts a good value in both the keyring and the cache, so that each failing write below has
  // something it could damage.
  store.write("sk-old", "openAI");
  struct Case {
    std::int32_t status;
    std::string description;
  };
  const Case cases[] = {
      {kAuthFailed, kLockedText},
      {kUserCanceled, kPromptClosedText},
      {kInternal, "キーリングに保存できませんでした（-2070）。もう一度保存してください。続くときは、ログインし直してから保存してください。"},
      // No keyring at all: a number would not say that a service is missing, nor what provides one.
      {kNotAvailable, kNoServiceText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    keychain.failWrites(c.status);
    try {
      store.write("sk-new", "openAI");
      // Reached only when write returns normally; without it a swallowed failure would pass
      // unnoticed.
      ADD_FAILURE() << "write did not fail";
    } catch (const KeychainError& e) {
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(e.description(), c.description);
    }
    // The cache may take a new value only once the keyring has accepted it, or this read would
    // return sk-new, which was never saved.
    EXPECT_EQ(store.read("openAI"), "sk-old");
  }
  // A failed write is reported by its exception alone, not by a log line as well.
  EXPECT_TRUE(logLines.empty());
}

TEST_F(KeychainSecretStoreTest, DeleteOutcomes) {
  struct Case {
    const char* name;
    // The status the fake answers a remove with; empty lets the remove go through.
    std::optional<std::int32_t> failure;
    bool deleted;
    bool logged;
  };
  // kItemNotFound counts as success because the wanted state, no such item, already holds. The
  // other two statuses leave the item where it was.
  const Case cases[] = {
      {"success", std::nullopt, true, false},
      {"notFoundCountsAsDeleted", kItemNotFound, true, false},
      {"lockedCollectionRefuses", kAuthFailed, false, true},
      {"noSecretService", kNotAvailable, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeKeychain kc;
    std::vector<std::string> lines;
    KeychainSecretStore s(service, kc, [&](std::string_view l) { lines.emplace_back(l); });
    s.write("sk", "openAI");
    kc.failRemoves(c.failure);
    EXPECT_EQ(s.remove("openAI"), c.deleted);
    // Taken after the remove, so the difference counts only the read that follows.
    const int readsBefore = kc.reads();
    const auto after = s.read("openAI");
    if (c.deleted) {
      EXPECT_EQ(after, std::nullopt);
      EXPECT_EQ(kc.reads(), readsBefore) << "a deleted account is known absent";
      EXPECT_TRUE(lines.empty());
    } else {
      // The refused delete left the item in place: the store asks the keyring again and finds it.
      EXPECT_EQ(after, "sk");
      EXPECT_EQ(kc.reads(), readsBefore + 1);
      ASSERT_EQ(lines.size(), 1u);
      // Only the fixed start is compared here, since the test of refused reads and deletes covers
      // the words after it. Dereferencing failure relies on each refusing case having a status.
      EXPECT_TRUE(lines[0].starts_with("[Keychain] 削除できなかった（status " + std::to_string(*c.failure) + "）: "))
          << lines[0];
    }
  }
}

// In the debug log each line names the store's own line that wrote it.
TEST_F(KeychainSecretStoreTest, DebugLogLinesNameTheLineThatWroteThem) {
  test::TempDir dir;
  test::DebugLogLines log(dir / "logs");
  fake::FakeKeychain kc;
  KeychainSecretStore s(service, kc, debugLogSink());
  s.write("sk", "openAI");
  kc.failRemoves(kAuthFailed);
  s.remove("openAI");
  // The read gets as far as the keyring, and so fails and logs, only because the refused remove
  // dropped the value the write had cached.
  kc.failReads(kAuthFailed);
  s.read("openAI");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_EQ(test::loggedSource(line), "keychain_secret_store") << line;
  EXPECT_NE(test::loggedPlace(lines[0]), test::loggedPlace(lines[1]));
}

TEST_F(KeychainSecretStoreTest, SecretsNeverReachTheLog) {
  keychain.failReads(kInternal);
  keychain.put(service, "openAI", "sk-secret-value");
  store.read("openAI");
  keychain.failRemoves(kAuthFailed);
  store.remove("openAI");
  // Looking for the start of the value also catches a secret that was cut short in the log.
  for (const std::string& line : logLines) EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
}

TEST(KeychainServiceNames, ReleaseAndEveryOtherBuildUseDifferentServices) {
  // The flag selects the preview name. With separate services a preview build neither reads nor
  // overwrites the keys saved by the release.
  EXPECT_EQ(KeychainSecretStore::serviceName(false), "com.brenwick.koravovoice.api-key");
  EXPECT_EQ(KeychainSecretStore::serviceName(true), "com.brenwick.koravovoice.preview.api-key");
}

// Every failure of a save that a user can meet says, in the display language, what happened and what to
// do; only a status nobody can act on from outside is shown by its number, and then with what to try.
TEST(KeychainErrorText, EachFailureSaysWhatHappenedAndWhatToDoInTheDisplayLanguage) {
  struct Case {
    std::int32_t status;
    std::string japanese;
    std::string english;
  };
  const Case cases[] = {
      {kNotAvailable, kNoServiceText,
       "Could not save: no keyring service (Secret Service) is running. On Debian, the gnome-keyring package "
       "provides one."},
      {kUserCanceled, kPromptClosedText,
       "The key was not saved because the keyring's prompt was closed. Save again and enter the keyring's password "
       "in the prompt that opens."},
      {kAuthFailed, kLockedText,
       "The key was not saved because the keyring stayed locked. Save again and enter the keyring's password to "
       "unlock it."},
      {kInternal, "キーリングに保存できませんでした（-2070）。もう一度保存してください。続くときは、ログインし直してから保存してください。",
       "Could not save to the keyring (-2070). Save again; if it keeps failing, log out and back in, then save."},
      {-25308, "キーリングに保存できませんでした（-25308）。もう一度保存してください。続くときは、ログインし直してから保存してください。",
       "Could not save to the keyring (-25308). Save again; if it keeps failing, log out and back in, then save."},
  };
  // The language is shared by the whole process, and the failed write test expects Japanese text
  // without choosing a language, so the earlier value is put back at the end.
  const DisplayLanguage before = currentDisplayLanguage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
    // A new error is built after each change of language, so the check holds whether the text is
    // chosen at construction or when asked for.
    EXPECT_EQ(KeychainError(c.status).description(), c.japanese);
    EXPECT_STREQ(KeychainError(c.status).what(), c.japanese.c_str());
    setCurrentDisplayLanguage(DisplayLanguage::English);
    EXPECT_EQ(KeychainError(c.status).description(), c.english);
  }
  setCurrentDisplayLanguage(before);
}

}  // namespace
}  // namespace koravo
