// How the keyring backend reads QtKeychain's answers: a closed prompt, a keyring left locked and a missing
// item are told apart by what the keyring shows afterwards, never by an error text.
#include "platform/linux/keychain/qt_keychain_backend.h"

#include "KoravoCore/i18n/strings.h"
#include "app/shell/keychain_error.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Call = QtKeychainBackend::Call;
using namespace keychain_status;

QtKeychainBackend::KeyringFacts facts(bool lockedItemRemains, bool defaultKeyringExists) {
  return {[=] { return lockedItemRemains; }, [=] { return defaultKeyringExists; }};
}

TEST(QtKeychainBackendStatus, QtKeychainsAnswerWithWhatTheKeyringShowsAfterwards) {
  struct Case {
    const char* name;
    Call call;
    QKeychain::Error error;
    bool lockedItemRemains;
    bool defaultKeyringExists;
    std::int32_t status;
  };
  const Case cases[] = {
      {"read found the item", Call::read, QKeychain::NoError, false, true, kSuccess},
      {"read, no such item", Call::read, QKeychain::EntryNotFound, false, true, kItemNotFound},
      {"read, the unlock prompt closed: the item is there, locked", Call::read, QKeychain::EntryNotFound, true, true,
       kAuthFailed},
      {"read before any keyring exists", Call::read, QKeychain::EntryNotFound, false, false, kItemNotFound},
      {"read, another failure", Call::read, QKeychain::OtherError, false, false, kInternal},
      {"save done", Call::write, QKeychain::NoError, false, true, kSuccess},
      {"save, the prompt for the first keyring closed", Call::write, QKeychain::OtherError, false, false,
       kUserCanceled},
      {"save, another failure with a keyring in place", Call::write, QKeychain::OtherError, false, true, kInternal},
      {"save, the unlock prompt closed", Call::write, QKeychain::AccessDenied, true, true, kAuthFailed},
      {"save refused by the user (another keyring's own answer)", Call::write, QKeychain::AccessDeniedByUser, false,
       true, kUserCanceled},
      {"save without a keyring backend", Call::write, QKeychain::NoBackendAvailable, false, false, kNotAvailable},
      {"save not implemented", Call::write, QKeychain::NotImplemented, false, true, kUnimplemented},
      {"delete done", Call::remove, QKeychain::NoError, false, true, kSuccess},
      {"delete answered done, the unlock prompt closed: the item stays", Call::remove, QKeychain::NoError, true, true,
       kAuthFailed},
      {"delete of an item that is not there", Call::remove, QKeychain::EntryNotFound, false, true, kItemNotFound},
      {"delete found nothing unlocked, a locked item stays", Call::remove, QKeychain::EntryNotFound, true, true,
       kAuthFailed},
      {"delete refused", Call::remove, QKeychain::CouldNotDeleteEntry, false, true, kDeleteRefused},
      {"delete, another failure", Call::remove, QKeychain::OtherError, false, false, kInternal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QtKeychainBackend::statusFor(c.call, c.error, facts(c.lockedItemRemains, c.defaultKeyringExists)),
              c.status);
  }
}

// What the user sees when the prompt for a new keyring is closed at the first save: why the key is not saved
// and what to do, in the display language, and no bare status.
TEST(QtKeychainBackendStatus, AClosedPromptAtTheFirstSaveIsToldInTheDisplayLanguage) {
  const std::int32_t status = QtKeychainBackend::statusFor(Call::write, QKeychain::OtherError, facts(false, false));
  const DisplayLanguage before = currentDisplayLanguage();
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  EXPECT_EQ(KeychainError(status).description(),
            "キーリングの確認画面が閉じられたため、キーは保存されていません。もう一度保存して、開いた画面でキーリングのパスワードを入れ"
            "てください。");
  setCurrentDisplayLanguage(DisplayLanguage::English);
  EXPECT_EQ(KeychainError(status).description(),
            "The key was not saved because the keyring's prompt was closed. Save again and enter the keyring's password "
            "in the prompt that opens.");
  setCurrentDisplayLanguage(before);
}

}  // namespace
}  // namespace koravo
