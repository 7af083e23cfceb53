// The links tab over a real SQLite link store: adding, editing, opening and deleting as a user does,
// with the messages shown and what the store keeps.
#include "ui/settings/links_tab.h"

#include "KoravoCore/links/saved_link_url.h"
#include "tests/KoravoCore/links/full_disk.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/repeated_text.h"
#include "tests/support/unreadable_file.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QAbstractItemView>
#include <QPushButton>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace koravo {
namespace {

using test::child;
using test::shown;
using test::text;
using test::typeInto;

// Drives the tab through its child widgets, found by object name, and checks both what the tab
// shows and what the store holds. f is declared before tab because tab's initializer uses it and
// because members are destroyed in reverse order, so the tab goes before the store it refers to.
struct LinksTabTest : ::testing::Test {
  test::SettingsPageFixture f;
  // Built before the test body runs, over a store with no links yet. Links that a test stores
  // afterwards reach a tab that is already on screen.
  std::unique_ptr<LinksTab> tab = f.show<LinksTab>(SettingsTab::links);

  QAbstractItemView* list() { return child<QAbstractItemView>(*tab, "linkList"); }
  QPushButton* button(const char* name) { return child<QPushButton>(*tab, name); }
  QLineEdit* field(const char* name) { return child<QLineEdit>(*tab, name); }
  // A hidden label counts as no message, whatever text it may still hold, so comparing with ""
  // means that the user sees none.
  std::string message() {
    auto* label = child<QLabel>(*tab, "linkMessage");
    return shown(label) ? text(label) : std::string();
  }
  // Submits from the address field: the true passed to typeInto ends the input, and no button is
  // clicked. Tests that only want the fields filled leave it out.
  void add(const QString& name, const QString& url) {
    typeInto(field("newName"), name);
    typeInto(field("newURL"), url, true);
    settle();
  }
  void select(int row) {
    list()->setCurrentIndex(list()->model()->index(row, 0));
    settle();
  }
  static void settle() { test::SettingsPageFixture::settle(); }
  // Matches the exact spelling, not the looser comparison the tab uses for duplicates. The result
  // points at an element of the store's list, so look the link up again after a change instead of
  // keeping the pointer.
  const LinkStore::Link* stored(const std::string& name) {
    for (const auto& link : f.links.links()) {
      if (link.name == name) return &link;
    }
    return nullptr;
  }
  // Writes to the store behind the tab's back, then lets the tab catch up. The url must be one
  // that normalize accepts, since its result is dereferenced at once. A failed ASSERT_TRUE here
  // leaves only this helper; the calling test goes on.
  void store(const std::string& name, const std::string& url) {
    ASSERT_TRUE(f.links.save(name, *SavedLinkURL::normalize(url), std::nullopt));
    settle();
  }
};

TEST_F(LinksTabTest, AFreshStoreShowsTheNoticeAndAddingNormalizesSelectsAndClears) {
  EXPECT_TRUE(shown(child<QWidget>(*tab, "emptyLinks")));
  EXPECT_EQ(text(child<QLabel>(*tab, "emptyLinksTitle")), "リンクがありません");
  EXPECT_FALSE(shown(child<QGroupBox>(*tab, "linkEditForm")));
  test::saveScreenshot(*tab, "settings", "links-empty");

  // The space before the name and the tab after it must not reach the store, and an address typed
  // without a scheme gets https.
  add(QStringLiteral(" 管理画面\t"), QStringLiteral("example.com/admin"));
  const auto* link = stored("管理画面");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->url.absoluteString(), "https://example.com/admin");
  // Adding also selects the new link, which is why the edit form appears below without a click in
  // the list.
  EXPECT_EQ(tab->model().selection(), link->id);
  EXPECT_EQ(field("newName")->text(), QString());
  EXPECT_EQ(field("newURL")->text(), QString());
  EXPECT_EQ(message(), "");
  EXPECT_TRUE(shown(child<QGroupBox>(*tab, "linkEditForm")));
  EXPECT_EQ(field("draftURL")->text(), QStringLiteral("https://example.com/admin"));
  // The draft still equals the stored link, so there is nothing to save.
  EXPECT_FALSE(button("saveLink")->isEnabled());
  test::saveScreenshot(*tab, "settings", "links-selected");
}

TEST_F(LinksTabTest, TheAddButtonNeedsANameAndASavedLinkAddressAndDuplicatesAreRefused) {
  struct Case {
    QString name, url;
    bool enabled;
  };
  // The button needs both halves: a name that is more than white space and an address the store
  // would take. Plain http passes; ftp and an address carrying a user and password do not.
  const Case cases[] = {{"", "example.com", false},
                        {" \t", "example.com", false},
                        {"A", "", false},
                        {"A", "ftp://example.com", false},
                        {"A", "https://user:pw@example.com", false},
                        {"A", "http://example.com", true}};
  for (const auto& c : cases) {
    typeInto(field("newName"), c.name);
    typeInto(field("newURL"), c.url);
    EXPECT_EQ(button("addLink")->isEnabled(), c.enabled) << c.name.toStdString() << " " << c.url.toStdString();
  }
  QTest::keyClick(field("newName"), Qt::Key_Return);
  store("GitHub", "github.com");
  add(QStringLiteral("GitHub"), QStringLiteral("github.com/other"));
  EXPECT_EQ(message(), "「GitHub」という名前のリンクがすでにあります");
  // The refused add must not overwrite the link that holds the name: github.com stays, and
  // github.com/other is dropped.
  EXPECT_EQ(stored("GitHub")->url.absoluteString(), "https://github.com");
  // What was typed stays after a refusal, so the user can correct it; only a successful add clears
  // the fields.
  EXPECT_EQ(field("newName")->text(), QStringLiteral("GitHub"));
  test::saveScreenshot(*tab, "settings", "links-duplicate");

  // Another letter case or width is the same name to voice launch.
  add(QStringLiteral("ｇｉｔｈｕｂ"), QStringLiteral("github.com/other"));
  // stored compares exact spelling, so nullptr here means no second row was written under the
  // full-width name. The message then quotes the stored spelling, GitHub, and not the one typed.
  EXPECT_EQ(stored("ｇｉｔｈｕｂ"), nullptr);
  EXPECT_EQ(message(), "「GitHub」という名前のリンクがすでにあります");

  // A successful add also takes away the message left by the refusal before it.
  add(QStringLiteral("GitLab"), QStringLiteral("gitlab.com"));
  EXPECT_NE(stored("GitLab"), nullptr);
  EXPECT_EQ(message(), "");
}

TEST_F(LinksTabTest, EditingMarksTheLinkAndSavingSplitsAliasesOrReportsADuplicateName) {
  store("Docs", "docs.example.com");
  store("Wiki", "wiki.example.com");
  select(1);  // most used first, then newest: Docs is second
  ASSERT_EQ(tab->model().selectedLink()->name, "Docs");
  // The id is kept because the name changes during the test, while the store's editing mark goes
  // by id.
  const auto id = tab->model().selectedLink()->id;

  typeInto(field("draftName"), QStringLiteral("Docs2"));
  EXPECT_TRUE(button("saveLink")->isEnabled());
  EXPECT_EQ(f.links.editingID(), id);
  // The mark and the button follow the difference from the stored link, not whether a key was
  // pressed: Docs2 sets them, and typing Docs again clears them.
  typeInto(field("draftName"), QStringLiteral("Docs"));
  EXPECT_FALSE(button("saveLink")->isEnabled());
  EXPECT_EQ(f.links.editingID(), std::nullopt);

  // Aliases split at the Japanese comma and at the half- and full-width commas. Each piece is
  // trimmed, including the full-width space, and empty pieces are dropped: the gap in ",," and the
  // end after the last comma give nothing, which leaves three.
  typeInto(field("draftAliases"), QStringLiteral(" ドキュメント 、docs,, 　資料 ，"));
  typeInto(field("draftURL"), QStringLiteral("not a url"));
  // The changed aliases alone would allow saving; the unusable address holds the button back until
  // it is corrected.
  EXPECT_FALSE(button("saveLink")->isEnabled());
  typeInto(field("draftURL"), QStringLiteral("docs.example.com/v2"));
  QTest::mouseClick(button("saveLink"), Qt::LeftButton);
  settle();
  const auto* saved = stored("Docs");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->aliases, (std::vector<std::string>{"ドキュメント", "docs", "資料"}));
  EXPECT_EQ(saved->url.absoluteString(), "https://docs.example.com/v2");
  EXPECT_EQ(f.links.editingID(), std::nullopt);
  // After saving, the field is filled from the stored list joined with the Japanese comma, not
  // left as it was typed.
  EXPECT_EQ(field("draftAliases")->text(), QStringLiteral("ドキュメント、docs、資料"));

  typeInto(field("draftName"), QStringLiteral("Wiki"));
  QTest::mouseClick(button("saveLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(message(), "「Wiki」という名前のリンクがすでにあります");
  // A refused rename keeps the draft and the editing mark, since the edit is still unsaved.
  EXPECT_EQ(field("draftName")->text(), QStringLiteral("Wiki"));
  EXPECT_EQ(f.links.editingID(), id);
  test::saveScreenshot(*tab, "settings", "links-rename-refused");

  // Another selection drops the unsaved edit, the message and the mark.
  select(0);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(f.links.editingID(), std::nullopt);
  select(1);
  // The stored name is back, not the refused Wiki: a draft is not remembered per link.
  EXPECT_EQ(field("draftName")->text(), QStringLiteral("Docs"));
}

TEST_F(LinksTabTest, OpeningCountsAUseAndAFailureIsShown) {
  store("A", "a.example.com");
  store("B", "b.example.com");
  // With no uses yet the newer B is listed first, so A is in row 1. Opening A is then seen to move
  // it to the front.
  select(1);
  ASSERT_EQ(tab->model().selectedLink()->name, "A");
  QTest::mouseClick(button("openLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(f.platform.desktop.openedURLs, std::vector<std::string>{"https://a.example.com"});
  EXPECT_EQ(stored("A")->useCount, 1);
  EXPECT_EQ(f.links.links().front().name, "A");  // moved up the list

  f.platform.desktop.openSucceeds = false;
  QTest::mouseClick(button("openLink"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(message().empty());
  // The count stays at 1 from the first click: an opening that fails is not a use.
  EXPECT_EQ(stored("A")->useCount, 1);
}

TEST_F(LinksTabTest, DeletingTheSelectedLinkHidesTheFormAndTheListDeleteRemovesRows) {
  store("A", "a.example.com");
  store("B", "b.example.com");
  select(0);
  QTest::mouseClick(button("deleteLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(stored("B"), nullptr);
  // The selection does not pass on to the remaining link A, so the next step has to select a row
  // again before it can delete it.
  EXPECT_EQ(tab->model().selection(), std::nullopt);
  EXPECT_FALSE(shown(child<QGroupBox>(*tab, "linkEditForm")));

  select(0);
  list()->setFocus();
  // The second way to delete, by key in the list instead of the form's button. It removes the last
  // link, so the notice for an empty list must come back.
  QTest::keyClick(list(), Qt::Key_Delete);
  settle();
  EXPECT_TRUE(f.links.links().empty());
  EXPECT_TRUE(shown(child<QWidget>(*tab, "emptyLinks")));
}

TEST_F(LinksTabTest, VoiceLaunchSettingsFollowTheModelTheShortcutAndTheBusyFlag) {
  auto* picker = child<QComboBox>(*tab, "voiceActionPicker");
  EXPECT_EQ(text(child<QLabel>(*tab, "linkLaunchShortcut")), "未設定");
  EXPECT_EQ(text(child<QLabel>(*tab, "voiceActionCaption")),
            "Chrome/Chromium・Firefoxでは新規タブに開き、それ以外では既定のブラウザを使います。");
  picker->setCurrentIndex(1);
  // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test sends
  // it by hand. Entry 1 is stored as "insert".
  emit picker->activated(1);
  settle();
  EXPECT_EQ(f.store->stringValue("links.voiceAction"), std::optional<std::string>("insert"));
  EXPECT_EQ(text(child<QLabel>(*tab, "voiceActionCaption")), "録音を始めた入力欄にURLを入力します。Enterは押しません。");

  // Change a copy of the current assignments and save the whole set, so the other shortcuts keep
  // their values. save returns nullopt when it accepts them.
  auto assignments = f.shortcuts.assignments();
  assignments.linkLaunch = KeyShortcut::hold(keycode::rightCommand);
  ASSERT_EQ(f.shortcuts.save(assignments), std::nullopt);
  settle();
  // The key called rightCommand in the code is shown under its Linux name, Super.
  EXPECT_EQ(text(child<QLabel>(*tab, "linkLaunchShortcut")), "右Super");

  f.shortcuts.setBusy(true);
  settle();
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_FALSE(child<QCheckBox>(*tab, "browserVoiceLinks")->isEnabled());
}

TEST_F(LinksTabTest, TheBrowserSwitchNamesTheBrowsersItDrivesAndIsStored) {
  auto* toggle = child<QCheckBox>(*tab, "browserVoiceLinks");
  EXPECT_EQ(toggle->text().toStdString(), "Chrome/Chromium・Firefoxでは通常の音声入力でも呼び出す");
  EXPECT_TRUE(toggle->isChecked());
  // A check box takes clicks only on its box and label. The default click goes to the widget's
  // centre, which can miss both when the layout stretches it, so aim near the left edge at
  // mid-height.
  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
  settle();
  EXPECT_FALSE(f.store->boolValue("links.browserVoiceEnabled"));
  EXPECT_FALSE(toggle->isChecked());
  test::saveScreenshot(*tab, "settings", "links-browser-switch-off");

  // The language is switched before a second tab is built, so that one is built with the English
  // texts.
  setCurrentDisplayLanguage(DisplayLanguage::English);
  auto english = f.show<LinksTab>(SettingsTab::links);
  EXPECT_EQ(child<QCheckBox>(*english, "browserVoiceLinks")->text().toStdString(),
            "In Chrome/Chromium and Firefox, also call links from normal dictation");
  EXPECT_EQ(text(child<QLabel>(*english, "voiceActionCaption")),
            "Opens in a new tab in Chrome/Chromium and Firefox, and in the default browser elsewhere.");
  test::saveScreenshot(*english, "settings", "links-browser-switch-english");
  // The language outlives this test, and other tests compare Japanese texts. The checks above are
  // EXPECT, not ASSERT, so a failed one still reaches this line.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

TEST_F(LinksTabTest, TheMCPSheetSwitchesLinkToolsAndClosesWithEscape) {
  EXPECT_FALSE(shown(child<QLabel>(*tab, "mcpOnLabel")));
  QTest::mouseClick(button("mcpSettingsButton"), Qt::LeftButton);
  settle();
  // The click returns while the sheet is open, so the test can go on working with it; a sheet that
  // ran its own event loop would block here.
  QDialog* sheet = tab->mcpSheet();
  ASSERT_NE(sheet, nullptr);
  auto* toggle = child<QCheckBox>(*sheet, "mcpToggle");
  EXPECT_EQ(toggle->text(), QStringLiteral("MCPからリンクを操作する"));
  toggle->click();
  settle();
  // The switch does two things at once: it stores the setting and starts the bridge listening.
  EXPECT_TRUE(f.settings.linkMCPEnabled());
  EXPECT_TRUE(f.bridge.isListening());
  EXPECT_TRUE(shown(child<QLabel>(*tab, "mcpOnLabel")));
  test::saveScreenshot(*sheet, "settings", "links-mcp-sheet");
  QTest::keyClick(sheet, Qt::Key_Escape);
  settle();
  // The tab drops its pointer once the sheet closes, so sheet must not be used from here on.
  EXPECT_EQ(tab->mcpSheet(), nullptr);
}

TEST_F(LinksTabTest, ALinkWrittenElsewhereShowsUpAndAnUntouchedDraftFollowsIt) {
  store("A", "a.example.com");
  select(0);
  const auto id = f.links.links().front().id;
  // Written straight to the store, as another writer would. The draft is untouched, so the form
  // takes over the new address.
  ASSERT_TRUE(f.links.update(id, "A", {"エー"}, *SavedLinkURL::normalize("a.example.com/new"), std::nullopt));
  settle();
  EXPECT_EQ(field("draftURL")->text(), QStringLiteral("https://a.example.com/new"));
  EXPECT_EQ(list()->model()->index(0, 0).data(LinkListModel::detailRole).toString().toStdString(),
            "a.example.com  ·  別名: エー");

  typeInto(field("draftName"), QStringLiteral("A!"));
  ASSERT_TRUE(f.links.update(id, "A", {}, *SavedLinkURL::normalize("a.example.com/newer"), std::nullopt));
  settle();
  // One edited field holds the whole draft. Only the name was typed in, yet the address stays at
  // /new although the store now has /newer; mixing the two would show a link that nobody wrote.
  EXPECT_EQ(field("draftURL")->text(), QStringLiteral("https://a.example.com/new"));
  EXPECT_EQ(field("draftName")->text(), QStringLiteral("A!"));
}

// A link database that could not be read was moved aside when the store opened: the tab says where,
// the first time it shows, and not again. A link to nowhere and a file this user may not read are no
// database either.
TEST(LinksTabSetAside, TheTabTellsOnceWhereAnUnreadableDatabaseWasMoved) {
  struct Case {
    const char* name;
    test::Unreadable kind;
  };
  for (const Case c : {Case{"garbage", test::Unreadable::garbage}, Case{"a dangling link", test::Unreadable::danglingLink},
                       Case{"a file without read permission", test::Unreadable::noPermission}}) {
    SCOPED_TRACE(c.name);
    test::SettingsPageFixture f;
    // As root, this thread meets the permission bits as a user does.
    test::PermissionBitsHold bits;
    // A folder of its own keeps the planted file away from links.sqlite in f.folder, which the
    // fixture's own store uses.
    const auto location = f.folder / "damaged" / "links.sqlite";
    // Must come before the store is built on the next line, because opening is what moves the file
    // aside.
    ASSERT_EQ(test::plantUnreadable(location, c.kind), std::nullopt);
    LinkStore damaged(location);
    // Built by hand because it has to show the damaged store and not the fixture's. The callbacks
    // do nothing, as this test needs none of them.
    LinksTab tab(damaged, f.settings, f.shortcuts, f.bridge, [](const std::string&) {}, "/opt/Koravo Voice/koravo-mcp",
                 [](const QString&) {});
    tab.resize(560, 600);
    tab.show();
    test::SettingsPageFixture::settle();

    auto* notice = child<QLabel>(tab, "linkSetAsideNotice");
    // The suffix goes after the full file name: links.sqlite becomes links.sqlite.unreadable in
    // the same folder.
    const std::string aside = location.string() + ".unreadable";
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(text(notice), "リンクのデータベースを読めなかったため、元のファイルを「" + aside + "」に移して新しく始めました。");
    // The old file is moved, not deleted: what was planted must still be found at the path the
    // notice gives.
    EXPECT_TRUE(test::holdsPlanted(aside, c.kind));
    EXPECT_EQ(localized("リンクのデータベースを読めなかったため、元のファイルを「%@」に移して新しく始めました。",
                        DisplayLanguage::English),
              "The link database could not be read. The old file was moved to “%@” and a new one was started.");
    EXPECT_TRUE(shown(child<QWidget>(tab, "emptyLinks")));
    if (c.kind == test::Unreadable::garbage) test::saveScreenshot(tab, "settings", "links-set-aside");

    // The new database takes links.
    typeInto(child<QLineEdit>(tab, "newName"), QStringLiteral("Docs"));
    typeInto(child<QLineEdit>(tab, "newURL"), QStringLiteral("docs.example.com"), true);
    test::SettingsPageFixture::settle();
    EXPECT_EQ(damaged.links().size(), 1u);

    // Hiding and showing the same tab is enough to end the notice; it does not take a new store or
    // a new tab.
    tab.hide();
    test::SettingsPageFixture::settle();
    tab.show();
    test::SettingsPageFixture::settle();
    EXPECT_FALSE(shown(notice));
  }
}

// On a full disk the tab says the link was not saved, the debug log says which folder cannot be
// written, and the tab saves once there is room again.
TEST(LinksTabFullDisk, ASaveOnAFullDiskIsReportedAndItsFolderLogged) {
  test::SettingsPageFixture f;
  const auto location = f.folder / "full" / "links.sqlite";
  const test::DebugLogLines log(f.folder / "logs");
  // Created before the store opens and destroyed after it. It starts with room, so Docs can be
  // saved and is there to be edited later.
  test::FullDisk disk;
  LinkStore store(location);
  ASSERT_TRUE(store.save("Docs", *SavedLinkURL::normalize("docs.example.com"), std::nullopt));
  LinksTab tab(store, f.settings, f.shortcuts, f.bridge, [](const std::string&) {}, "/opt/Koravo Voice/koravo-mcp",
               [](const QString&) {});
  tab.resize(560, 600);
  tab.show();
  test::SettingsPageFixture::settle();
  const auto message = [&] {
    auto* label = child<QLabel>(tab, "linkMessage");
    return shown(label) ? text(label) : std::string();
  };
  const std::string notSaved = "リンクを保存できませんでした";
  const std::string logged =
      "[Links] リンクを保存できなかった: フォルダ「" + location.parent_path().string() + "」に書き込めない（ディスクの空きか権限）";
  // Compares only the end of each line, since other text such as the source stands in front of the
  // message. The message names the folder, not the database file.
  const auto loggedLines = [&] {
    std::vector<std::string> found;
    for (const auto& line : log.lines()) {
      if (line.ends_with(logged)) found.push_back(line);
    }
    return found;
  };

  disk.full = true;
  typeInto(child<QLineEdit>(tab, "newName"), QStringLiteral("Wiki"));
  typeInto(child<QLineEdit>(tab, "newURL"), QStringLiteral("wiki.example.com"), true);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(message(), notSaved);
  // ASSERT, because the next line reads element 0.
  ASSERT_EQ(loggedLines().size(), 1u);
  EXPECT_EQ(test::loggedSource(loggedLines()[0]), "links_tab_model");
  test::saveScreenshot(tab, "settings", "links-disk-full");

  auto* list = child<QAbstractItemView>(tab, "linkList");
  list->setCurrentIndex(list->model()->index(0, 0));
  test::SettingsPageFixture::settle();
  typeInto(child<QLineEdit>(tab, "draftName"), QStringLiteral("Docs 2"));
  QTest::mouseClick(child<QPushButton>(tab, "saveLink"), Qt::LeftButton);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(message(), notSaved) << "not taken for a name held by another link";
  // The same failure is logged again for the second attempt; repeats are not merged.
  EXPECT_EQ(loggedLines().size(), 2u);
  ASSERT_EQ(store.links().size(), 1u);
  // The failed write must not leave the new name in the store's list in memory either.
  EXPECT_EQ(store.links()[0].name, "Docs");

  disk.full = false;
  // Nothing is typed again: the form kept Docs 2 through the failure, so one more click is enough
  // once there is room.
  QTest::mouseClick(child<QPushButton>(tab, "saveLink"), Qt::LeftButton);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(message(), "");
  ASSERT_EQ(store.links().size(), 1u);
  EXPECT_EQ(store.links()[0].name, "Docs 2");
}

// Another program holding the database in an exclusive transaction: the tab keeps listing what it read,
// every change says it was not saved (not that the name is taken), a link still opens, and the tab saves
// once the lock is gone.
TEST_F(LinksTabTest, ALockedDatabaseKeepsTheListAndEachChangeSaysItWasNotSaved) {
  store("Docs", "docs.example.com");
  store("Wiki", "wiki.example.com");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((f.folder / "links.sqlite").c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once, without waiting for a first write. It is held until the
  // COMMIT below, so the steps between run against a locked database.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string notSaved = "リンクを保存できませんでした";
  // Reads the names from the view's model and not from the store, so it tells what the user still
  // sees.
  const auto listed = [&] {
    std::vector<std::string> names;
    for (int row = 0; row < list()->model()->rowCount(); ++row) {
      names.push_back(list()->model()->index(row, 0).data().toString().toStdString());
    }
    return names;
  };
  // Showing the tab again while the lock is held must not empty the list. The size check below
  // also keeps the later comparisons with before from passing on two empty lists.
  tab->hide();
  tab->show();
  settle();
  const std::vector<std::string> before = listed();
  ASSERT_EQ(before.size(), 2u);

  add("Blog", "blog.example.com");
  EXPECT_EQ(message(), notSaved);
  EXPECT_EQ(listed(), before);

  select(1);
  ASSERT_EQ(tab->model().selectedLink()->name, "Docs");
  typeInto(field("draftName"), QStringLiteral("Docs 2"));
  QTest::mouseClick(button("saveLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(message(), notSaved) << "not taken for a name held by a row the lock hides";

  QTest::mouseClick(button("deleteLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(message(), notSaved);
  EXPECT_EQ(listed(), before);
  // The failed deletion leaves the link selected as well as listed, so the open button still has a
  // link to act on.
  EXPECT_NE(tab->model().selectedLink(), nullptr);

  QTest::mouseClick(button("openLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(f.platform.desktop.openedURLs, std::vector<std::string>{"https://docs.example.com"});

  // Nothing was written in this transaction; ending it only frees the lock.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  typeInto(field("draftName"), QStringLiteral("Docs 2"));
  QTest::mouseClick(button("saveLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_NE(stored("Docs 2"), nullptr);
  QTest::mouseClick(button("deleteLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(stored("Docs 2"), nullptr);
  // Only Wiki is left: the Blog refused under the lock was not queued and does not turn up later.
  EXPECT_EQ(f.links.links().size(), 1u);
}

// The edit form shows the address as stored; saving it back unchanged is never refused, even for an
// address stored before the limits counted its encoded form.
TEST_F(LinksTabTest, AnEditKeepsTheListedAddressAsItIs) {
  // Goes through insert and not the store helper, then settles so the tab lists the row before it
  // is selected.
  ASSERT_TRUE(f.links.insert("Emoji", {}, *SavedLinkURL::normalize("https://e.example/" + test::repeated("\U0001F600", 8174)),
                             std::nullopt));
  settle();
  select(0);
  const std::string listed = field("draftURL")->text().toStdString();
  EXPECT_EQ(listed.size(), 98'106u);
  // Only the name changes, so the long address goes back exactly as the form showed it and must be
  // stored the same.
  typeInto(field("draftName"), QStringLiteral("Smiles"));
  QTest::mouseClick(button("saveLink"), Qt::LeftButton);
  settle();
  EXPECT_EQ(message(), "");
  ASSERT_NE(stored("Smiles"), nullptr);
  EXPECT_EQ(stored("Smiles")->url.absoluteString(), listed);
}

}  // namespace
}  // namespace koravo
