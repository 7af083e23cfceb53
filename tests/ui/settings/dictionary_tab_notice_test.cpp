// What the dictionary tab shows of its changes that a failed write took back: the notice appears when the
// take-back arrives, stays while the tab is in front and changes go on, and is gone once the tab has been
// left.
#include "ui/settings/dictionary_tab.h"

#include "tests/app/settings/taken_back_window_change.h"
#include "tests/support/gated_file_writer.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QLabel>
#include <QPushButton>

namespace koravo {
namespace {

TEST(DictionaryTabNoticeView, aChangeTakenBackIsShownWhenItArrivesAndGoneOnceTheTabIsLeft) {
  // Outlives the store, which writes through it until it goes.
  test::GatedFileWriter gate;
  test::SettingsPageFixture f;
  f.store->setFileWriter(gate.writer());
  auto tab = f.show<DictionaryTab>(SettingsTab::dictionary);
  auto* notice = test::child<QLabel>(*tab, "dictionaryMessage");
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(test::shown(notice));

  test::takeBackAWindowChange(f.settings, gate, "foo");
  test::SettingsPageFixture::settle();
  const std::string told = "保存できなかった変更とともに取り消しました: foo";
  EXPECT_TRUE(test::shown(notice));
  EXPECT_EQ(test::text(notice), told);
  test::saveScreenshot(*tab, "settings", "dictionary-taken-back");

  // The tab's next add leaves it in view.
  test::typeInto(test::child<QLineEdit>(*tab, "termField"), QStringLiteral("bar"));
  QTest::mouseClick(test::child<QPushButton>(*tab, "addTerm"), Qt::LeftButton);
  test::SettingsPageFixture::settle();
  EXPECT_TRUE(test::shown(notice));
  EXPECT_EQ(test::text(notice), told);

  // Shown, then left: the next time the tab is in front it is gone.
  tab->hide();
  test::SettingsPageFixture::settle();
  tab->show();
  test::SettingsPageFixture::settle();
  EXPECT_FALSE(test::shown(notice)) << test::text(notice);
}

}  // namespace
}  // namespace koravo
