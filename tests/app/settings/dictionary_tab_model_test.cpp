// The dictionary tab's notice of its changes that a failed write took back: it stays until the tab has
// shown it and been left, whatever else happens meanwhile, and a window closed when it happens shows it
// when it opens again.
#include "app/settings/dictionary_tab_model.h"

#include "app/shell/tandel_settings.h"
#include "tests/app/settings/taken_back_window_change.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {
namespace {

struct TabNotice {
  TabNotice() {
    store->setFileWriter(gate.writer());
    settings.setDictionary({{Uuid::random(), "seed", {}}});
  }
  ~TabNotice() { gate.open(); }

  test::TempDir dir{"kvtn"};
  test::GatedFileWriter gate;
  std::shared_ptr<DefaultsStore> store = DefaultsStore::forDomain("tab.notice.test", dir.path() / "config");
  TandelSettings settings{*store};
  // None while the settings window is closed.
  std::optional<DictionaryTabModel> tab{std::in_place, settings, DictionaryTabModel::TermImporter{}};
};

using Step = std::function<void(TabNotice&)>;

Step takenBack(std::string term) {
  return [term](TabNotice& t) { test::takeBackAWindowChange(t.settings, t.gate, term); };
}
Step shown() {
  return [](TabNotice& t) { t.tab->messageShown(); };
}
Step left() {
  return [](TabNotice& t) { t.tab->disappear(); };
}
Step tabAdds(std::string term) {
  return [term](TabNotice& t) {
    t.tab->newTerm = term;
    t.tab->addTerm();
  };
}
// An add the tab refuses, whose message the next add clears.
Step tabRefusesAnAdd() {
  return [](TabNotice& t) {
    t.tab->newTerm = std::string("bad\x01", 4);
    t.tab->addTerm();
  };
}
// As the tab goes with its window: it is left, then gone.
Step windowClosed() {
  return [](TabNotice& t) {
    t.tab->disappear();
    t.tab.reset();
  };
}
Step windowOpened() {
  return [](TabNotice& t) { t.tab.emplace(t.settings, DictionaryTabModel::TermImporter{}); };
}

TEST(DictionaryTabNotice, staysUntilTheTabHasShownItAndBeenLeft) {
  const std::string foo = "保存できなかった変更とともに取り消しました: foo";
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::string> message;
  };
  const Row rows[] = {
      {"told", {takenBack("foo")}, foo},
      {"the next change leaves it", {takenBack("foo"), tabAdds("bar")}, foo},
      {"the add after a refused one leaves it", {takenBack("foo"), tabRefusesAnAdd(), tabAdds("bar")}, foo},
      {"left before it was shown", {takenBack("foo"), left()}, foo},
      {"shown, then another change", {takenBack("foo"), shown(), tabAdds("bar")}, foo},
      {"shown, then left", {takenBack("foo"), shown(), left()}, std::nullopt},
      {"shown, then a second one, then left", {takenBack("foo"), shown(), takenBack("qux"), left()},
       "保存できなかった変更とともに取り消しました: qux"},
      {"two at once", {takenBack("foo"), takenBack("qux")}, "保存できなかった変更とともに取り消しました: foo、qux"},
      {"shown and left, then the window opened again", {takenBack("foo"), shown(), left(), windowClosed(), windowOpened()},
       std::nullopt},
      {"shown, then the window closed", {takenBack("foo"), shown(), windowClosed(), windowOpened()}, std::nullopt},
      {"taken back while the window was closed", {windowClosed(), takenBack("foo"), windowOpened()}, foo},
      {"the window closed before it was shown", {takenBack("foo"), windowClosed(), windowOpened()}, foo},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TabNotice t;
    for (const auto& step : row.steps) {
      step(t);
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(t.tab->message(), row.message);
  }
}

}  // namespace
}  // namespace koravo
