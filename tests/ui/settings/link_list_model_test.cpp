// The links tab's list model following the store's list: which rows it says went, came or changed, that
// Qt's own model checker finds every step consistent, and that rows it did not touch keep their
// persistent indexes (the view's selection and current row ride on them).
#include "app/settings/link_list_model.h"

#include "app/settings/links_tab_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace koravo {
namespace {

using Link = LinkStore::Link;

// A link named after its id, as the store lists it; `name` replaces the name, `uses` the use count.
Link link(std::int64_t id, int uses = 0, std::string name = {}) {
  // The same arguments give equal links, so two lists in a case differ only where the case means
  // them to. An empty name stands for the default, such as "L3" for id 3. The parsed address is
  // dereferenced unchecked, which holds for the plain numeric ids used here.
  return Link{id, name.empty() ? "L" + std::to_string(id) : std::move(name), {},
              *WebAddress::parse("https://l" + std::to_string(id) + ".example"), std::nullopt, uses};
}

// Keeps the ids in the order given, so a case can also spell out a list in the wrong order.
std::vector<Link> unused(std::initializer_list<std::int64_t> ids) {
  std::vector<Link> links;
  for (const auto id : ids) links.push_back(link(id));
  return links;
}

// What the model told its views, as "insert 0-1", "remove 2-2", "change 1-1", "reset".
class Told {
 public:
  // The connections have no context object and capture this, so they are not cut when the recorder
  // goes. It must stay in place and outlive every change of the model; in the test it is declared
  // after the model, which is not changed again once the recorder is destroyed.
  explicit Told(LinkListModel& model) {
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
      steps.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
      steps.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
      steps.push_back("change " + std::to_string(from.row()) + "-" + std::to_string(to.row()));
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { steps.push_back("reset"); });
    // No case expects a move, so recording it makes one fail the comparison instead of passing
    // unseen.
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { steps.push_back("move"); });
  }
  std::vector<std::string> steps;
};

std::vector<Link> scattered() {
  std::vector<Link> links;
  for (std::int64_t id = 200; id > 0; --id) links.push_back(link(id));
  return links;
}

// Keeps positions 0, 2, 4 and so on. Of the 200 scattered links 100 stay, and the others form 100
// separate runs of one row.
std::vector<Link> everyOther(const std::vector<Link>& links) {
  std::vector<Link> kept;
  for (std::size_t i = 0; i < links.size(); i += 2) kept.push_back(links[i]);
  return kept;
}

TEST(LinkListModel, TellsTheViewsWhichRowsWentCameOrChanged) {
  struct Case {
    const char* name;
    std::vector<Link> before;
    std::vector<Link> after;
    // Row numbers are those at the moment of each step. From 5 4 3 2 1 to 5 2, "remove 1-2" takes
    // out 4 and 3; link 1 is then at row 2, hence "remove 2-2".
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"nothing changed", unused({3, 2, 1}), unused({3, 2, 1}), {}},
      {"a new link goes first among the unused ones", unused({3, 2, 1}), unused({4, 3, 2, 1}), {"insert 0-0"}},
      {"a new link goes after the used ones", {link(3, 2), link(2), link(1)}, {link(3, 2), link(4), link(2), link(1)},
       {"insert 1-1"}},
      {"links added together come as one run", unused({3, 2, 1}), unused({6, 5, 3, 2, 1}), {"insert 0-1"}},
      {"one removed", unused({5, 4, 3, 2, 1}), unused({5, 4, 2, 1}), {"remove 2-2"}},
      {"the last removed", unused({3, 2, 1}), unused({3, 2}), {"remove 2-2"}},
      {"two runs removed", unused({5, 4, 3, 2, 1}), unused({5, 2}), {"remove 1-2", "remove 2-2"}},
      {"renamed", unused({3, 2, 1}), {link(3), link(2, 0, "Docs"), link(1)}, {"change 1-1"}},
      {"neighbours renamed together", unused({3, 2, 1}), {link(3, 0, "A"), link(2, 0, "B"), link(1)}, {"change 0-1"}},
      {"used once more, it moves up", unused({3, 2, 1}), {link(2, 1), link(3), link(1)}, {"insert 0-0", "remove 2-2"}},
      {"an add, a rename and a removal at once", unused({4, 3, 2, 1}), {link(5), link(4), link(3, 0, "C"), link(1)},
       {"insert 0-0", "change 2-2", "remove 3-3"}},
      {"every link replaced", unused({3, 2, 1}), unused({6, 5, 4}), {"reset"}},
      {"the first links", {}, unused({2, 1}), {"reset"}},
      {"the last link gone", unused({1}), {}, {"reset"}},
      {"a list out of the store's order", unused({3, 2, 1}), unused({3, 1, 2}), {"reset"}},
      {"more scattered runs than row-wise steps are worth", scattered(), everyOther(scattered()), {"reset"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkListModel model;
    // Fills the model before the checker and the recorder are attached, so only the second follow
    // is recorded.
    model.follow(c.before);
    // Fatal mode stops the program at the first inconsistent signal, so a failure here ends the
    // run instead of marking one case.
    QAbstractItemModelTester checker(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::map<std::int64_t, QPersistentModelIndex> held;
    // Held by id, because the row numbers may shift in the step under test.
    for (int row = 0; row < model.rowCount(); ++row) held[*model.idAt(row)] = QPersistentModelIndex(model.index(row));
    Told told(model);

    model.follow(c.after);

    EXPECT_EQ(told.steps, c.told);
    EXPECT_EQ(model.links(), c.after);
    // Has to be an assertion that stops the test: the loop below indexes the expected list by the
    // model's rows and would run past its end if the model had more.
    ASSERT_EQ(model.rowCount(), static_cast<int>(c.after.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
      const Link& shown = c.after[static_cast<std::size_t>(row)];
      const QModelIndex index = model.index(row);
      EXPECT_EQ(index.data().toString().toStdString(), shown.name);
      EXPECT_EQ(index.data(LinkListModel::idRole).toLongLong(), shown.id);
      EXPECT_EQ(index.data(LinkListModel::detailRole).toString().toStdString(), LinksTabModel::rowDetail(shown));
    }
    // A row left in place keeps its index wherever the rows around it went.
    if (c.told != std::vector<std::string>{"reset"}) {
      for (const auto& [id, index] : held) {
        const auto now = model.rowOf(id);
        // Always finds a link, since the held ids were taken from a model filled with this very
        // list.
        const auto was = std::find_if(c.before.begin(), c.before.end(), [id = id](const Link& l) { return l.id == id; });
        // A changed use count is told as an insert and a remove, so the old index dies although
        // the id is still listed. For link 2 going from 0 uses to 1, the new row comes in at 0 and
        // the old one goes from row 2. A rename keeps its index.
        const bool moved = now && model.links()[static_cast<std::size_t>(*now)].useCount != was->useCount;
        if (now && !moved) {
          EXPECT_TRUE(index.isValid()) << id;
          EXPECT_EQ(index.row(), *now) << id;
        } else {
          // Covers both the links that are gone and those that moved.
          EXPECT_FALSE(index.isValid()) << id;
        }
      }
    }
  }
}

}  // namespace
}  // namespace koravo
