// The real stores behind the settings pages in a test folder: the defaults store, the settings model,
// the hotkey preferences, a SQLite link store, the secret store over an in-memory keyring, the MCP
// bridge on a short socket path, the readiness status over the fake platform, virtual time.
#pragma once

#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/links/link_store.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/permissions/permission_status.h"
#include "app/shell/keychain_secret_store.h"
#include "app/shell/tandel_settings.h"
#include "platform/fake/fake_keychain.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/settings/settings_pages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace koravo::test {

struct SettingsPageFixture {
  explicit SettingsPageFixture(std::string socketPath = {})
      : folder("kvs"),
        store(DefaultsStore::forDomain("settings.pages." + std::to_string(getpid()) + "." + std::to_string(++counter()),
                                       folder.path())),
        settings(*store),
        shortcuts(*store),
        platform(scheduler),
        readiness(platform, settings),
        links(folder / "links.sqlite"),
        secrets("koravo.settings.test", keychain, [this](std::string_view line) { secretLog.emplace_back(line); }),
        bridge(DictionaryMCPBridge::settingsOf(settings), socketPath.empty() ? (folder / "s.sock").string() : socketPath,
               [this]() -> LinkStore& { return links; }) {
    bridge.start();
  }

  SettingsPageServices services() {
    return SettingsPageServices{
        settings,
        shortcuts,
        [this]() -> LinkStore& { return links; },
        secretOverride != nullptr ? *secretOverride : static_cast<SecretStore&>(secrets),
        bridge,
        readiness,
        platform.workspace(),
        scheduler,
        [this](SettingsTab tab) { openedTabs.push_back(tab); },
        [this] { return onDeviceAvailable; },
        [this] { return onDevice; },
        systemSettingsPage ? std::function<void()>([this] { ++systemSettingsOpened; }) : std::function<void()>(),
        [this] { return std::optional<std::filesystem::path>(folder.path()); },
        "/opt/Koravo Voice/koravo-mcp",
        [this](const QString& text) { clipboard.push_back(text.toStdString()); },
    };
  }

  // Builds the page of `tab` in a 560-wide window on screen.
  template <typename Page>
  std::unique_ptr<Page> show(SettingsTab tab) {
    std::unique_ptr<Page> page(dynamic_cast<Page*>(makeSettingsPage(tab, services(), nullptr)));
    EXPECT_NE(page, nullptr);
    page->resize(560, page->minimumSizeHint().height() > 0 ? std::max(page->minimumSizeHint().height(), 600) : 600);
    page->show();
    settle();
    return page;
  }

  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  static int& counter() {
    static int value = 0;
    return value;
  }

  TempDir folder;
  std::shared_ptr<DefaultsStore> store;
  TandelSettings settings;
  HotkeyPreferences shortcuts;
  ManualScheduler scheduler;
  fake::FakePlatform platform;
  PermissionStatus readiness;
  LinkStore links;
  fake::FakeKeychain keychain;
  std::vector<std::string> secretLog;
  KeychainSecretStore secrets;
  // Stands in for `secrets` in the pages (the real keyring in integration tests).
  SecretStore* secretOverride = nullptr;
  DictionaryMCPBridge bridge;
  std::vector<SettingsTab> openedTabs;
  bool onDeviceAvailable = false;
  AppleIntelligenceReadiness onDevice = AppleIntelligenceReadiness::unsupported;
  // Whether the desktop has a settings page for the on-device model ("システム設定を開く").
  bool systemSettingsPage = true;
  int systemSettingsOpened = 0;
  std::vector<std::string> clipboard;
};

// The named child, failing the test when there is none.
template <typename T>
T* child(QWidget& root, const char* name) {
  T* found = root.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

inline std::string text(QLabel* label) { return label ? label->text().toStdString() : std::string("<none>"); }

// Types into a field as a user does: focus, the text, and optionally Return.
inline void typeInto(QLineEdit* field, const QString& text, bool pressReturn = false) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  if (!text.isEmpty()) {
    // One key event carrying the whole text, as an input method delivers it (any script).
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
  }
  if (pressReturn) QTest::keyClick(field, Qt::Key_Return);
}

// Visible to a user: the widget and every ancestor up to `root` are shown.
inline bool shown(QWidget* widget) { return widget != nullptr && widget->isVisible(); }

}  // namespace koravo::test
