// The AI tab's key field against the desktop's real Secret Service: a key typed in the tab is stored,
// read back by a fresh store, deleted from the tab, and never appears in a log line.
#include "app/shell/keychain_secret_store.h"
#include "platform/linux/keychain/qt_keychain_backend.h"
#include "tests/support/require_service.h"
#include "tests/ui/settings/settings_page_fixture.h"
#include "ui/settings/ai_tab.h"

#include <QPushButton>

namespace koravo {
namespace {

using test::child;

// Global because Qt takes a plain function pointer as its message handler, which cannot capture a
// local list.
std::vector<std::string> qtMessages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  qtMessages.push_back(message.toStdString());
}

TEST(AIKeyInTheKeyring, SavedFromTheTabReadBackAndDeletedWithoutEverBeingLogged) {
  QtKeychainBackend backend;
  requireService(backend.secretServiceAvailable(), "Secret Service (gnome-keyring)");
  // The process ID keeps this run's item apart from those of other runs in the same keyring, and
  // makes the secret a string that no log line would contain by chance.
  const std::string service = "koravo-test-ai-tab-" + std::to_string(getpid());
  const std::string secret = "sk-or-keyring-" + std::to_string(getpid());
  std::vector<std::string> storeLog;
  KeychainSecretStore store(service, backend, [&storeLog](std::string_view line) { storeLog.emplace_back(line); });

  test::SettingsPageFixture f;
  f.secretOverride = &store;
  f.settings.setModelPreference(ModelPreference::ownAPI);
  f.settings.setApiProvider(APIProvider::openRouter);
  // Installed before the tab is built, so messages from its creation are searched too. The checks
  // up to the restore are EXPECTs, which do not return, so a failed one still reaches it.
  const auto previousHandler = qInstallMessageHandler(recordMessage);
  auto tab = f.show<AITab>(SettingsTab::ai);

  auto* key = child<QLineEdit>(*tab->form(), "keyField");
  // Typed with a space on each side, as a careless paste would leave it; the read below expects
  // the key without them.
  test::typeInto(key, QString::fromStdString(" " + secret + " "), true);
  f.settle();
  // A store of its own has nothing cached, so the value it returns must have reached the keyring.
  KeychainSecretStore fresh(service, backend, nullptr);
  EXPECT_EQ(fresh.read("openRouter"), std::optional<std::string>(secret));
  // The field is looked up again instead of through `key`, so the check does not rely on the old
  // widget outliving the save.
  EXPECT_EQ(child<QLineEdit>(*tab->form(), "keyField")->placeholderText(), QStringLiteral("保存済み"));
  EXPECT_EQ(test::text(child<QLabel>(*tab->form(), "statusLine")),
            "選んだ文・頼みごと・整形する文・返信するメールをOpenRouterに送ります。");
  test::saveScreenshot(*tab, "settings", "ai-key-in-keyring");

  QTest::mouseClick(child<QPushButton>(*tab->form(), "deleteKey"), Qt::LeftButton);
  f.settle();
  // `fresh` has already read the key and could answer from its cache, so a third store asks
  // whether the item is gone.
  KeychainSecretStore afterDelete(service, backend, nullptr);
  EXPECT_EQ(afterDelete.read("openRouter"), std::nullopt);
  qInstallMessageHandler(previousHandler);

  for (const auto* lines : {&storeLog, &qtMessages}) {
    for (const auto& line : *lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace koravo
