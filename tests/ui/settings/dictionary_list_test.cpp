// The dictionary tab's list over a dictionary of many entries, as it follows changes from the tab, from
// MCP clients and from a write that failed: the rows it shows are the model's, row heights follow the
// aliases, and what is selected and where the list is scrolled to stay put unless the selected row goes.
#include "ui/settings/dictionary_tab.h"

#include "app/settings/dictionary_list_model.h"
#include "app/settings/dictionary_tab_model.h"
#include "ui/settings/dictionary_row_delegate.h"

#include "tests/support/gated_file_writer.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>
#include <set>

namespace koravo {
namespace {

using json = nlohmann::json;
using test::child;
using test::shown;
using test::typeInto;

// "term0007": entries with an odd number have one alias, "よみ7".
std::vector<DictionaryEntry> numberedEntries(std::size_t count) {
  std::vector<DictionaryEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string term = std::to_string(i);
    term.insert(0, 4 - std::min<std::size_t>(4, term.size()), '0');
    entries.push_back({Uuid::random(), "term" + term, i % 2 == 1 ? std::vector<std::string>{"よみ" + std::to_string(i)} : std::vector<std::string>{}});
  }
  return entries;
}

// The tab over 200 entries whose settings writes pass a gate, with the MCP switch on.
struct Scene {
  Scene() {
    f.store->setFileWriter(gate.writer());
    f.settings.setDictionaryMCPEnabled(true);
    f.settings.setDictionary(numberedEntries(200));
    tab = f.show<DictionaryTab>(SettingsTab::dictionary);
  }
  ~Scene() { gate.open(); }

  QListView* list() { return child<QListView>(*tab, "dictionaryList"); }
  QModelIndex row(int r) { return list()->model()->index(r, 0); }
  int rowOf(const std::string& term) {
    const auto& entries = f.settings.dictionary();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].term == term) return static_cast<int>(i);
    }
    return -1;
  }
  // What each row shows, and what it should show: the model's entries in order.
  std::vector<std::string> shownRows() {
    std::vector<std::string> rows;
    for (int i = 0; i < list()->model()->rowCount(); ++i) {
      const auto lines = DictionaryRowDelegate::linesOf(row(i));
      rows.push_back(lines.term.toStdString() + (lines.aliases.isEmpty() ? "" : " / " + lines.aliases.toStdString()));
    }
    return rows;
  }
  std::vector<std::string> modelRows() {
    std::vector<std::string> rows;
    for (const auto& entry : f.settings.dictionary()) {
      rows.push_back(entry.term + (entry.aliases.empty() ? "" : " / " + DictionaryTabModel::joinedAliases(entry.aliases)));
    }
    return rows;
  }
  std::set<std::string> selectedTerms() {
    std::set<std::string> terms;
    for (const auto& index : list()->selectionModel()->selectedRows()) terms.insert(index.data().toString().toStdString());
    return terms;
  }
  void select(std::initializer_list<const char*> terms) {
    list()->clearSelection();
    for (const char* term : terms) list()->selectionModel()->select(row(rowOf(term)), QItemSelectionModel::Select);
    test::SettingsPageFixture::settle();
  }
  json mcp(const std::string& tool, json arguments) {
    return json::parse(f.bridge.handle(json{{"name", tool}, {"arguments", std::move(arguments)}}.dump(), f.bridge.generation()));
  }
  json updateByMCP(const std::string& term, const std::string& newTerm, std::vector<std::string> aliases) {
    const auto revision = mcp("list_dictionary", json::object())["revision"];
    return mcp("update_dictionary_entry", {{"id", f.settings.dictionary()[static_cast<std::size_t>(rowOf(term))].id.toString()},
                                           {"expectedRevision", revision},
                                           {"term", newTerm},
                                           {"aliases", aliases}});
  }
  // Laid out whether or not it is scrolled into view.
  int rowHeight(const std::string& term) { return list()->visualRect(row(rowOf(term))).height(); }
  // The first row that does not start where the one above it ends (a row drawn over its neighbour, or
  // a gap); -1 when they all stack.
  int firstMisplacedRow() {
    for (int i = 1; i < list()->model()->rowCount(); ++i) {
      if (list()->visualRect(row(i)).top() != list()->visualRect(row(i - 1)).bottom() + 1) return i;
    }
    return -1;
  }

  test::GatedFileWriter gate;  // outlives the store in the fixture
  test::SettingsPageFixture f;
  std::unique_ptr<DictionaryTab> tab;
};

struct ListCase {
  const char* name;
  // Rows selected before the change.
  std::initializer_list<const char*> selected;
  std::function<void(Scene&)> change;
  // Selected after it.
  std::set<std::string> selectedAfter;
  // The list was read anew (a failed write took a change back).
  bool reset = false;
  // The tab still holds the selected entry as edited (it lets it go while hidden).
  bool editing = true;
};

TEST(DictionaryList, ShowsTheModelsRowsAfterEachChangeAndKeepsSelectionAndScrollPosition) {
  const ListCase cases[] = {
      {"an MCP add", {"term0120"},
       [](Scene& s) {
         EXPECT_FALSE(s.mcp("add_dictionary_entry", {{"term", "added"}, {"aliases", {"あど"}}}).contains("error"));
       },
       {"term0120"}},
      {"an alias edit in the tab gives the selected row a second line", {"term0120"},
       [](Scene& s) {
         const int before = s.rowHeight("term0120");
         typeInto(child<QLineEdit>(*s.tab, "aliasField"), QStringLiteral("えー、びー"), true);
         test::SettingsPageFixture::settle();
         EXPECT_GT(s.rowHeight("term0120"), before);
       },
       {"term0120"}},
      {"an MCP update of another row", {"term0120"},
       [](Scene& s) {
         const int before = s.rowHeight("term0122");
         EXPECT_FALSE(s.updateByMCP("term0122", "renamed", {"りねーむ"}).contains("error"));
         test::SettingsPageFixture::settle();
         EXPECT_GT(s.rowHeight("renamed"), before);
       },
       {"term0120"}},
      {"an MCP update that takes the aliases away", {"term0120"},
       [](Scene& s) {
         const int before = s.rowHeight("term0121");
         EXPECT_FALSE(s.updateByMCP("term0121", "term0121", {}).contains("error"));
         test::SettingsPageFixture::settle();
         EXPECT_LT(s.rowHeight("term0121"), before);
       },
       {"term0120"}},
      {"several selected rows deleted with the Delete key", {"term0003", "term0150", "term0151", "term0199"},
       [](Scene& s) {
         s.list()->setFocus();
         QTest::keyClick(s.list(), Qt::Key_Delete);
         test::SettingsPageFixture::settle();
         EXPECT_EQ(s.rowOf("term0150"), -1);
         EXPECT_EQ(s.rowOf("term0003"), -1);
         EXPECT_EQ(s.f.settings.dictionary().size(), 196u);
       },
       {}},
      {"several deleted with Backspace, others selected after", {"term0010", "term0011"},
       [](Scene& s) {
         s.list()->setFocus();
         QTest::keyClick(s.list(), Qt::Key_Backspace);
         test::SettingsPageFixture::settle();
         EXPECT_EQ(s.f.settings.dictionary().size(), 198u);
         s.select({"term0120"});
       },
       {"term0120"}},
      {"an MCP add taken back when its write fails", {"term0120"},
       [](Scene& s) {
         s.gate.close();
         EXPECT_FALSE(s.mcp("add_dictionary_entry", {{"term", "lost"}}).contains("error"));
         test::SettingsPageFixture::settle();
         EXPECT_EQ(s.shownRows().back(), "lost");
         ASSERT_TRUE(s.gate.awaitWrite(std::chrono::seconds(10)));
         ASSERT_TRUE(s.gate.fail());
         ASSERT_TRUE(QTest::qWaitFor([&] { return s.rowOf("lost") < 0; }, 10'000));
         test::SettingsPageFixture::settle();
       },
       {"term0120"}, true},
      {"MCP adds and an update while the tab is hidden", {"term0120"},
       [](Scene& s) {
         s.tab->hide();
         for (int i = 0; i < 3; ++i) s.mcp("add_dictionary_entry", {{"term", "unseen" + std::to_string(i)}});
         EXPECT_FALSE(s.updateByMCP("term0120", "term0120", {"かくれて"}).contains("error"));
         EXPECT_EQ(s.shownRows(), s.modelRows());
         s.tab->show();
       },
       {"term0120"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.select(c.selected);
    s.list()->scrollTo(s.row(100), QAbstractItemView::PositionAtTop);
    test::SettingsPageFixture::settle();
    const int scrolled = s.list()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    QSignalSpy resets(&s.tab->listModel(), &QAbstractItemModel::modelReset);
    QAbstractItemModelTester checker(&s.tab->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    c.change(s);
    test::SettingsPageFixture::settle();
    if (::testing::Test::HasFatalFailure()) return;

    EXPECT_EQ(s.list()->model()->rowCount(), static_cast<int>(s.f.settings.dictionary().size()));
    EXPECT_EQ(s.shownRows(), s.modelRows());
    EXPECT_EQ(s.firstMisplacedRow(), -1);
    EXPECT_EQ(s.selectedTerms(), c.selectedAfter);
    EXPECT_EQ(shown(child<QWidget>(*s.tab, "aliasRow")), c.selectedAfter.size() == 1);
    if (c.selectedAfter.size() == 1 && c.editing) {
      EXPECT_EQ(s.f.settings.dictionaryEditingID(), s.f.settings.dictionary()[static_cast<std::size_t>(s.rowOf(*c.selectedAfter.begin()))].id);
    }
    EXPECT_EQ(s.list()->verticalScrollBar()->value(), scrolled) << "the list moved";
    EXPECT_EQ(resets.count(), c.reset ? 1 : 0);
  }
}

// What the list's rows cost to lay out and draw: each row measured or painted.
class CountingDelegate : public DictionaryRowDelegate {
 public:
  using DictionaryRowDelegate::DictionaryRowDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++painted;
    DictionaryRowDelegate::paint(painter, option, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++measured;
    return DictionaryRowDelegate::sizeHint(option, index);
  }
  mutable int painted = 0;
  mutable int measured = 0;
};

// A tab behind another one follows the dictionary's changes without drawing anything: its rows are
// neither measured nor painted and its parts stay as they were, until it is shown, which shows the list
// as it is then.
TEST(DictionaryList, AHiddenTabDrawsNothingUntilItIsShown) {
  Scene s;
  auto* counting = new CountingDelegate(s.list());
  s.list()->setItemDelegate(counting);
  test::SettingsPageFixture::settle();
  s.tab->hide();
  test::SettingsPageFixture::settle();
  counting->painted = counting->measured = 0;

  for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.mcp("add_dictionary_entry", {{"term", "unseen" + std::to_string(i)}}).contains("error"));
  EXPECT_FALSE(s.updateByMCP("term0120", "term0120", {"かくれて"}).contains("error"));
  test::SettingsPageFixture::settle();
  // Emptied by a change whose write fails: the change stays, waiting to be written again.
  s.gate.close();
  s.f.settings.setDictionary({});
  ASSERT_TRUE(s.gate.awaitWrite(std::chrono::seconds(10)));
  ASSERT_TRUE(s.gate.fail());
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.f.store->hasUnsavedChanges(); }, 10'000));
  // As a change taken back with a failed one tells the tab.
  emit s.f.settings.dictionarySaveStateChanged();
  s.gate.open();
  test::SettingsPageFixture::settle();

  EXPECT_EQ(counting->measured, 0);
  EXPECT_EQ(counting->painted, 0);
  EXPECT_FALSE(child<QWidget>(*s.tab, "emptyDictionary")->isVisibleTo(s.tab.get())) << "the hidden tab was drawn anew";
  EXPECT_EQ(s.list()->model()->rowCount(), 0) << "the list follows while hidden";

  s.f.settings.setDictionary(numberedEntries(3));
  s.tab->show();
  test::SettingsPageFixture::settle();
  EXPECT_EQ(s.shownRows(), s.modelRows());
  EXPECT_GT(counting->painted, 0);
  EXPECT_FALSE(child<QWidget>(*s.tab, "emptyDictionary")->isVisibleTo(s.tab.get()));
  s.f.settings.setDictionary({});
  test::SettingsPageFixture::settle();
  EXPECT_TRUE(shown(child<QWidget>(*s.tab, "emptyDictionary")));
}

// The dictionary's cap: ten thousand rows shown, scrolled to the middle with one selected, as a user sees them.
TEST(DictionaryList, TenThousandEntriesAreListedWhole) {
  test::SettingsPageFixture f;
  f.settings.setDictionary(numberedEntries(10'000));
  auto tab = f.show<DictionaryTab>(SettingsTab::dictionary);
  auto* list = child<QListView>(*tab, "dictionaryList");
  ASSERT_EQ(list->model()->rowCount(), 10'000);
  const QModelIndex middle = list->model()->index(5'001, 0);
  list->selectionModel()->select(middle, QItemSelectionModel::ClearAndSelect);
  list->scrollTo(middle, QAbstractItemView::PositionAtCenter);
  test::SettingsPageFixture::settle();
  EXPECT_EQ(list->indexAt(list->visualRect(middle).center()), middle);
  const auto lines = DictionaryRowDelegate::linesOf(middle);
  EXPECT_EQ(lines.term.toStdString(), "term5001");
  EXPECT_EQ(lines.aliases.toStdString(), "よみ5001");
  EXPECT_EQ(child<QLineEdit>(*tab, "aliasField")->text().toStdString(), "よみ5001");
  EXPECT_TRUE(shown(child<QWidget>(*tab, "aliasRow")));
  // Rows with aliases are two lines high, the others one.
  EXPECT_GT(list->visualRect(middle).height(), list->visualRect(list->model()->index(5'000, 0)).height());
  test::saveScreenshot(*tab, "settings", "dictionary-10000-entries");
}

}  // namespace
}  // namespace koravo
