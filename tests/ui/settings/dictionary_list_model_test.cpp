// The dictionary's list model as the settings model changes the list under it: Qt's own model checker
// finds every step consistent, and whoever reads rows while told of a step (a selection, a proxy, the
// accessibility bus) reads the rows that go before they go and the rows that came once they are in,
// also when a view reacts to a step by changing the list again, and when a write that failed takes a
// change back.
#include "app/settings/dictionary_list_model.h"

#include "KoravoCore/settings/dictionary_edit.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/row_step_reader.h"
#include "tests/support/temp_dir.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace koravo {
namespace {

using Edit = DictionaryEdit;

DictionaryEntry entry(const std::string& term, std::vector<std::string> aliases = {}) {
  return {Uuid::random(), term, std::move(aliases)};
}

struct Fixture {
  Fixture() {
    store->setFileWriter(gate.writer());
    std::vector<DictionaryEntry> entries;
    for (int i = 0; i < 10; ++i) entries.push_back(entry("term" + std::to_string(i)));
    settings.setDictionary(entries);
    // On disk before any case closes the gate, so the write a case fails is its own.
    std::promise<bool> saved;
    store->whenSaved([&saved](bool ok) { saved.set_value(ok); });
    auto written = saved.get_future();
    EXPECT_EQ(written.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    QCoreApplication::processEvents();
  }
  ~Fixture() { gate.open(); }

  const Uuid& idOf(const std::string& term) const {
    for (const auto& e : settings.dictionary()) {
      if (e.term == term) return e.id;
    }
    ADD_FAILURE() << "no entry " << term;
    static const Uuid none;
    return none;
  }
  void removeTerms(std::initializer_list<const char*> terms) {
    std::vector<Uuid> ids;
    for (const char* term : terms) ids.push_back(idOf(term));
    settings.editDictionary(Edit::remove(std::move(ids)));
  }
  void add(const std::string& term, Edit::Source source = Edit::Source::window) {
    settings.editDictionary(Edit::append({entry(term)}, source));
  }
  void rename(const std::string& term, const std::string& to, std::vector<std::string> aliases) {
    settings.editDictionary(Edit::update({idOf(term), to, std::move(aliases)}, Edit::Source::client));
  }

  test::TempDir dir{"kvdlm"};
  test::GatedFileWriter gate;  // outlives the store
  std::shared_ptr<DefaultsStore> store = DefaultsStore::forDomain("dictionary.list.model", dir.path());
  TandelSettings settings{*store};
};

// A row as a reader sees it: the term, and the aliases line after " / " when there is one.
std::string shown(const QAbstractItemModel& model, int row) {
  const QModelIndex index = model.index(row, 0);
  const QString aliases = index.data(DictionaryListModel::aliasesRole).toString();
  return index.data().toString().toStdString() + (aliases.isEmpty() ? "" : " / " + aliases.toStdString());
}

// What a reader of the rows reads as it is told of each step.
struct Reader : test::RowStepReader {
  explicit Reader(DictionaryListModel& model)
      : RowStepReader(model, [&model](int row) { return shown(model, row); }, " ") {}
};

struct Case {
  const char* name;
  // Connected to the model before the reader: a view that reacts to what it is told.
  std::function<void(Fixture&, DictionaryListModel&)> react;
  std::function<void(Fixture&)> change;
  std::vector<std::string> told;
};

TEST(DictionaryListModel, RowsChangeOnlyBetweenTheBeginAndTheEndOfEachStep) {
  const auto none = [](Fixture&, DictionaryListModel&) {};
  const Case cases[] = {
      {"an add", none, [](Fixture& f) { f.add("added"); }, {"insert added"}},
      {"an MCP update in the middle", none, [](Fixture& f) { f.rename("term5", "renamed", {"りねーむ"}); },
       {"change renamed / りねーむ"}},
      {"two neighbours removed", none, [](Fixture& f) { f.removeTerms({"term3", "term4"}); }, {"remove term3 term4"}},
      {"scattered rows removed in one change", none, [](Fixture& f) { f.removeTerms({"term1", "term3", "term4", "term8"}); },
       {"remove term1", "remove term3 term4", "remove term8"}},
      {"a burst of changes in one turn of the loop", none,
       [](Fixture& f) {
         f.add("a");
         f.add("b");
         f.removeTerms({"term0", "a"});
         f.rename("b", "b2", {});
         f.removeTerms({"term9"});
       },
       {"insert a", "insert b", "remove term0", "remove a", "change b2", "remove term9"}},
      {"the whole list replaced", none, [](Fixture& f) { f.settings.setDictionary({entry("x", {"えっくす"}), entry("y")}); },
       {"remove term0 term1 term2 term3 term4 term5 term6 term7 term8 term9", "insert x / えっくす y"}},
      {"a view that adds while rows go", 
       [](Fixture& f, DictionaryListModel& model) {
         QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&f] {
           if (f.settings.dictionary().size() == 8) f.add("while removing");
         });
       },
       [](Fixture& f) { f.removeTerms({"term2", "term6"}); },
       {"remove term2", "remove term6", "insert while removing"}},
      {"a view that removes and renames rows above while a row comes",
       [](Fixture& f, DictionaryListModel& model) {
         QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [&f] {
           if (f.settings.dictionary().size() != 11) return;
           f.removeTerms({"term0", "term1"});
           f.rename("new", "new2", {"にゅー"});
         });
       },
       [](Fixture& f) { f.add("new"); },
       {"insert new2 / にゅー", "remove term0 term1", "change new2 / にゅー"}},
      {"a view that adds when the list was read anew",
       [](Fixture& f, DictionaryListModel& model) {
         QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&f] {
           if (f.settings.dictionary().size() == 10) f.add("before the reset");
         });
         QObject::connect(&model, &QAbstractItemModel::modelReset, [&f] {
           if (f.settings.dictionary().size() == 11) f.add("after the reset");
         });
       },
       [](Fixture& f) {
         // A client's add whose write fails leaves the list again: the list is read anew.
         f.gate.close();
         f.add("lost", Edit::Source::client);
         ASSERT_TRUE(f.gate.awaitWrite(std::chrono::seconds(10)));
         ASSERT_TRUE(f.gate.fail());
         f.gate.open();
         ASSERT_TRUE(QTest::qWaitFor([&] { return f.settings.dictionary().back().term != "lost"; }, 10'000)) << f.settings.dictionary().size() << " " << f.settings.dictionary().back().term;
       },
       {"insert lost", "reset 11", "insert after the reset"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    DictionaryListModel model(f.settings);
    QAbstractItemModelTester checker(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    c.react(f, model);
    Reader reader(model);

    c.change(f);
    QCoreApplication::processEvents();
    if (::testing::Test::HasFatalFailure()) return;

    EXPECT_EQ(reader.told, c.told);
    std::vector<std::string> rows;
    for (int row = 0; row < model.rowCount(); ++row) rows.push_back(shown(model, row));
    std::vector<std::string> list;
    for (const auto& e : f.settings.dictionary()) list.push_back(e.term + (e.aliases.empty() ? "" : " / " + e.aliases.front()));
    EXPECT_EQ(rows, list);
    for (int row = 0; row < model.rowCount(); ++row) {
      EXPECT_EQ(model.idAt(row), f.settings.dictionary()[static_cast<std::size_t>(row)].id) << row;
    }
  }
}

}  // namespace
}  // namespace koravo
