// The links tab's list as the store changes under it (the tab's own writes, an MCP client's, another
// program's lock): the rows shown are the store's, the selected link stays selected with its form, and
// the rows in sight stay in sight. And the list at the cap of 10,000 links.
#include "ui/settings/links_tab.h"

#include "KoravoCore/links/saved_link_url.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QGroupBox>
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QScrollBar>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace koravo {
namespace {

using test::child;
using test::shown;
using test::typeInto;

WebAddress address(const std::string& text) { return SavedLinkURL::normalize(text).value(); }

struct LinksTabListTest : ::testing::Test {
  test::SettingsPageFixture f;
  std::unique_ptr<LinksTab> tab;

  QAbstractItemView* list() { return child<QAbstractItemView>(*tab, "linkList"); }
  QLineEdit* field(const char* name) { return child<QLineEdit>(*tab, name); }
  static void settle() { test::SettingsPageFixture::settle(); }
  void show() { tab = f.show<LinksTab>(SettingsTab::links); }
  // As an MCP client adds: one transaction of the store.
  void addAsMCP(const std::string& name) {
    f.links.transaction([&] { return f.links.insert(name, {}, address(name + ".example.com"), std::nullopt); });
  }
  void addMany(int count, const std::string& prefix) {
    f.links.transaction([&] {
      for (int i = 0; i < count; ++i) {
        f.links.insert(prefix + std::to_string(i), {"別名" + std::to_string(i)},
                       address("l" + std::to_string(i) + ".example.com/" + prefix), std::nullopt);
      }
      return 0;
    });
  }
  std::int64_t idOf(const std::string& name) {
    for (const auto& link : f.links.links()) {
      if (link.name == name) return link.id;
    }
    ADD_FAILURE() << "no link " << name;
    return 0;
  }
  // The rows as the view reads them: name, id and second line.
  std::vector<std::string> rowsShown() {
    std::vector<std::string> rows;
    auto* model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      rows.push_back(index.data().toString().toStdString() + " #" +
                     std::to_string(index.data(LinkListModel::idRole).toLongLong()) + " " +
                     index.data(LinkListModel::detailRole).toString().toStdString());
    }
    return rows;
  }
  std::vector<std::string> rowsStored() {
    std::vector<std::string> rows;
    for (const auto& link : f.links.links()) {
      rows.push_back(link.name + " #" + std::to_string(link.id) + " " + LinksTabModel::rowDetail(link));
    }
    return rows;
  }
  std::vector<std::int64_t> selectedIDs() {
    std::vector<std::int64_t> ids;
    for (const auto& index : list()->selectionModel()->selectedIndexes()) {
      ids.push_back(index.data(LinkListModel::idRole).toLongLong());
    }
    return ids;
  }
  std::int64_t idInSightFirst() { return list()->indexAt(QPoint(0, 0)).data(LinkListModel::idRole).toLongLong(); }
  int heightOfFirstInSight() { return list()->visualRect(list()->indexAt(QPoint(0, 0))).top(); }
};

TEST_F(LinksTabListTest, TheListShowsTheStoresRowsAfterEachChangeAndTheSelectedLinkStaysSelected) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(f.links.save("Link " + std::to_string(i), address("l" + std::to_string(i) + ".example.com"), std::nullopt));
  }
  show();
  // The view is told each step, and reads the rows that go before they go.
  QAbstractItemModelTester checker(const_cast<LinkListModel*>(&tab->listModel()), QAbstractItemModelTester::FailureReportingMode::Fatal);
  const std::int64_t selected = idOf("Link 2");
  list()->setCurrentIndex(list()->model()->index(*tab->listModel().rowOf(selected), 0));
  settle();
  ASSERT_EQ(tab->model().selection(), selected);

  sqlite3* other = nullptr;
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"an MCP client adds a link", [&] { addAsMCP("New"); }},
      {"another link is renamed and given an alias",
       [&] { ASSERT_TRUE(f.links.update(idOf("Link 4"), "Link 4 renamed", {"四"}, address("l4.example.com"), std::nullopt)); }},
      {"another link is removed", [&] { ASSERT_TRUE(f.links.remove(idOf("Link 0"))); }},
      {"a burst of changes in one turn",
       [&] {
         addAsMCP("Burst1");
         addAsMCP("Burst2");
         ASSERT_TRUE(f.links.remove(idOf("Burst1")));
         ASSERT_TRUE(f.links.update(idOf("Link 3"), "Link 3", {"三"}, address("l3.example.com"), std::nullopt));
       }},
      {"the selected link is opened, which moves it up", [&] { ASSERT_TRUE(f.links.recordUse(selected)); }},
      {"the tab refuses a name that is taken",
       [&] {
         typeInto(field("newName"), QStringLiteral("Link 3"));
         typeInto(field("newURL"), QStringLiteral("other.example.com"), true);
       }},
      {"another program's lock makes a removal fail",
       [&] {
         ASSERT_EQ(sqlite3_open((f.folder / "links.sqlite").c_str(), &other), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         EXPECT_FALSE(f.links.remove(idOf("Link 5")));
         sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
         sqlite3_close(other);
       }},
      {"links come and go while the tab is hidden",
       [&] {
         tab->hide();
         addAsMCP("Hidden");
         ASSERT_TRUE(f.links.remove(idOf("New")));
         settle();
         EXPECT_EQ(tab->listModel().links(), f.links.links()) << "the hidden tab's list follows the store";
         tab->show();
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    settle();
    EXPECT_EQ(rowsShown(), rowsStored());
    EXPECT_EQ(selectedIDs(), std::vector<std::int64_t>{selected});
    EXPECT_EQ(list()->currentIndex().data(LinkListModel::idRole).toLongLong(), selected);
    EXPECT_EQ(tab->model().selection(), selected);
    EXPECT_TRUE(shown(child<QGroupBox>(*tab, "linkEditForm")));
    EXPECT_EQ(field("draftName")->text(), QStringLiteral("Link 2"));
  }
  EXPECT_EQ(f.links.links().front().id, selected);
  test::saveScreenshot(*tab, "settings", "links-list-followed");

  // Removing the selected link leaves nothing selected and hides the form.
  ASSERT_TRUE(f.links.remove(selected));
  settle();
  EXPECT_EQ(rowsShown(), rowsStored());
  EXPECT_TRUE(selectedIDs().empty());
  EXPECT_FALSE(shown(child<QGroupBox>(*tab, "linkEditForm")));
}

// Scrolled into the list, the rows in sight stay where they are while links are added, removed or
// moved above them, and while settings the tab does not show change; at the top of the list a new first
// link is seen.
TEST_F(LinksTabListTest, TheRowsInSightStayInSightWhileLinksComeAndGoAboveThem) {
  addMany(300, "Link ");
  show();
  list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum() / 2 + 7);
  settle();
  const std::int64_t first = idInSightFirst();
  const int height = heightOfFirstInSight();
  ASSERT_GT(list()->verticalScrollBar()->value(), 0);

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"a link added at the top", [&] { addAsMCP("New"); }},
      {"a link above removed", [&] { ASSERT_TRUE(f.links.remove(f.links.links()[1].id)); }},
      {"a link from below used, so it moves to the top", [&] { ASSERT_TRUE(f.links.recordUse(f.links.links().back().id)); }},
      {"the dictionary changes", [&] { f.settings.setDictionary({{Uuid::random(), "Koravo", {}}}); }},
      {"a voice launch setting changes", [&] { f.settings.setBrowserVoiceLinksEnabled(false); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    settle();
    EXPECT_EQ(rowsShown(), rowsStored());
    EXPECT_EQ(idInSightFirst(), first);
    EXPECT_EQ(heightOfFirstInSight(), height);
  }

  list()->verticalScrollBar()->setValue(0);
  settle();
  addAsMCP("Newest");
  settle();
  EXPECT_EQ(list()->verticalScrollBar()->value(), 0);
  const QModelIndex newest = list()->model()->index(*tab->listModel().rowOf(idOf("Newest")), 0);
  EXPECT_TRUE(list()->viewport()->rect().contains(list()->visualRect(newest)));
}

// The cap: 10,000 links listed, one in the middle selected with its form, the list scrolled to it.
TEST(LinksTabAtTheCap, TenThousandLinksAreListedAndOneInTheMiddleIsSelected) {
  test::SettingsPageFixture f;
  // Written in one statement: adding them one by one through the store would take far longer than
  // what is tested here.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((f.folder / "links.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                         "INSERT INTO links (name, aliases, url) "
                         "SELECT 'リンク ' || i, '別名' || i, 'https://l' || i || '.example.com/path' FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  f.links.reload();
  auto tab = f.show<LinksTab>(SettingsTab::links);
  auto* list = child<QAbstractItemView>(*tab, "linkList");
  ASSERT_EQ(list->model()->rowCount(), 10'000);
  const QModelIndex middle = list->model()->index(5'000, 0);
  list->setCurrentIndex(middle);
  list->scrollTo(middle, QAbstractItemView::PositionAtCenter);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(tab->model().selection(), middle.data(LinkListModel::idRole).toLongLong());
  EXPECT_EQ(child<QLineEdit>(*tab, "draftName")->text(), middle.data().toString());
  EXPECT_EQ(middle.data(LinkListModel::detailRole).toString(), QStringLiteral("l4999.example.com  ·  別名: 別名4999"));
  EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(middle)));
  test::saveScreenshot(*tab, "settings", "links-10000");
}

}  // namespace
}  // namespace koravo
