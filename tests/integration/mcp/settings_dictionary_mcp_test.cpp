// The dictionary tab and the real koravo-mcp helper on one dictionary: the switch in the tab opens the
// socket, terms added on either side are seen on the other, and the entry being edited is refused.
#include "app/settings/dictionary_list_model.h"
#include "app/settings/dictionary_tab_model.h"
#include "tests/integration/mcp/mcp_helper_process.h"
#include "tests/ui/settings/settings_page_fixture.h"
#include "ui/settings/dictionary_tab.h"

#include <QCheckBox>
#include <QListView>
#include <QPushButton>

namespace koravo {
namespace {

using json = nlohmann::json;
using test::child;
using test::typeInto;

TEST(SettingsDictionaryOverMCP, WhatTheTabAndTheHelperWriteIsSeenOnTheOtherSide) {
  test::TempDir socketDir("kvd");
  const std::string path = (socketDir / "d.sock").string();
  test::SettingsPageFixture f(path);
  auto tab = f.show<DictionaryTab>(SettingsTab::dictionary);

  child<QCheckBox>(*tab, "mcpToggle")->click();
  f.settle();
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));

  typeInto(child<QLineEdit>(*tab, "termField"), QStringLiteral("Koravo"), true);
  f.settle();
  Helper helper(path);
  helper.handshake();
  auto [listed, listError] = helper.call("list_dictionary", json::object());
  ASSERT_FALSE(listError) << listed.dump();
  ASSERT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["entries"][0]["term"], "Koravo");

  auto [added, addError] = helper.call("add_dictionary_entry", {{"term", "Tandel"}, {"aliases", {"たんでる"}}});
  ASSERT_FALSE(addError) << added.dump();
  f.settle();
  auto* list = child<QListView>(*tab, "dictionaryList");
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->index(1, 0).data(DictionaryListModel::aliasesRole).toString().toStdString(), "たんでる");

  // The entry selected in the tab is the user's until the tab is left.
  list->setCurrentIndex(list->model()->index(1, 0));
  f.settle();
  const auto update = [&] {
    auto [current, error] = helper.call("list_dictionary", json::object());
    EXPECT_FALSE(error);
    return helper.call("update_dictionary_entry", {{"id", added["entry"]["id"]},
                                                    {"expectedRevision", current["revision"]},
                                                    {"term", "Tandel"},
                                                    {"aliases", {"たんでる", "tandel"}}});
  };
  auto [refused, refusedIsError] = update();
  EXPECT_TRUE(refusedIsError);
  EXPECT_EQ(refused["error"], "This entry is being edited in Koravo Voice. Finish editing before retrying.");
  tab->hide();
  auto [accepted, acceptedIsError] = update();
  EXPECT_FALSE(acceptedIsError) << accepted.dump();
  EXPECT_EQ(f.settings.dictionary()[1].aliases, (std::vector<std::string>{"たんでる", "tandel"}));
}

}  // namespace
}  // namespace koravo
