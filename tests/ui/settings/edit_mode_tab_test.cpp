// The edit-mode tab: the readiness section and its way to the AI tab, the switch and its footer, and the
// read-only catalogue as a user reads it.
#include "ui/settings/edit_mode_tab.h"

#include "tests/ui/settings/settings_page_fixture.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>

namespace koravo {
namespace {

using test::child;
using test::text;

// The instruction and explanation texts of a catalogue section, row by row.
std::vector<std::pair<std::string, std::string>> rows(QGroupBox* section) {
  std::vector<std::pair<std::string, std::string>> result;
  // The form is searched for at any depth below the section. Without one the result is empty, and
  // the size checks in the test report it.
  auto* form = section->findChild<QFormLayout*>();
  if (form == nullptr) return result;
  for (int row = 0; row < form->rowCount(); ++row) {
    // Relies on each row having a label and a field, since itemAt returns null for a cell without
    // an item. A widget that is not a QLabel turns into null in the cast.
    auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
    auto* value = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
    result.emplace_back(text(label), text(value));
  }
  return result;
}

TEST(EditModeTab, TheCatalogueListsTheThreeGroupsInOrderAsPlainText) {
  test::SettingsPageFixture f;
  auto tab = f.show<EditModeTab>(SettingsTab::edit);
  const auto rule = rows(child<QGroupBox>(*tab, "ruleCommands"));
  const auto model = rows(child<QGroupBox>(*tab, "modelCommands"));
  const auto compose = rows(child<QGroupBox>(*tab, "composeCommands"));
  // These are ASSERTs because the checks below index into the lists and take front and back, which
  // an empty list would not allow.
  ASSERT_EQ(rule.size(), 6u);
  ASSERT_EQ(model.size(), 7u);
  ASSERT_EQ(compose.size(), 10u);
  // The first of the pair is what the user says, the second is what it does. The ends of the list
  // are compared to pin the order of the rows.
  EXPECT_EQ(rule.front(), (std::pair<std::string, std::string>{"消して", "選択範囲を消す"}));
  EXPECT_EQ(rule.back(), (std::pair<std::string, std::string>{"一行にして", "改行をなくす"}));
  EXPECT_EQ(model[1], (std::pair<std::string, std::string>{"英語にして／日本語にして", "翻訳する"}));
  EXPECT_EQ(compose.back(), (std::pair<std::string, std::string>{"この英語の意味を教えて", "本文の下に説明を足す"}));
  EXPECT_EQ(child<QGroupBox>(*tab, "ruleCommands")->title(), QStringLiteral("すぐ終わる指示"));
  EXPECT_EQ(child<QGroupBox>(*tab, "composeCommands")->title(), QStringLiteral("書き足す・作る指示"));
  // The catalogue is only to be read, so the whole tab must hold no line edit.
  EXPECT_TRUE(tab->findChildren<QLineEdit*>().isEmpty());
  EXPECT_EQ(text(child<QLabel>(*tab, "refusedText")),
            "「調べて」「送信して」など、ネットや外への操作が要る指示。本文に関係ない「教えて」");
  test::saveScreenshot(*tab, "settings", "edit-mode");
}

TEST(EditModeTab, WithNoModelTheReadinessSaysSoAndTheButtonOpensTheAITab) {
  test::SettingsPageFixture f;
  // Replaces the source the readiness reads from. The first part, the language state, is left
  // empty and the second names the problem. Setting it changes nothing by itself: refreshLanguage
  // has to run before the tab is built for the first texts to match.
  f.readiness.readLanguage = [] {
    return PermissionStatus::LanguagePart{{}, std::string("APIキーが未設定です。設定の「AI」で保存してください")};
  };
  f.readiness.refreshLanguage();
  auto tab = f.show<EditModeTab>(SettingsTab::edit);
  // With no language state, the title is that of the unsupported on-device model, while the detail
  // below it is the problem text given above.
  EXPECT_EQ(text(child<QLabel>(*tab, "languageTitle")),
            title(AppleIntelligenceReadiness::unsupported, DisplayLanguage::Japanese));
  // What is missing says the way to a model; the absent on-device model's own advice would say it twice.
  EXPECT_EQ(text(child<QLabel>(*tab, "languageDetail")), "APIキーが未設定です。設定の「AI」で保存してください");
  test::saveScreenshot(*tab, "settings", "edit-mode-no-key");
  QTest::mouseClick(child<QPushButton>(*tab, "openAITab"), Qt::LeftButton);
  // The whole list is compared, so the click must ask for the AI tab once and for no other.
  EXPECT_EQ(f.openedTabs, std::vector<SettingsTab>{SettingsTab::ai});

  // The same tab stays open while a model becomes available: after the refresh and a settle, title
  // and detail must both change, and the earlier problem text must be gone.
  f.readiness.readLanguage = [] { return PermissionStatus::LanguagePart{LanguageState::api("OpenAI"), std::nullopt}; };
  f.readiness.refreshLanguage();
  f.settle();
  EXPECT_EQ(text(child<QLabel>(*tab, "languageTitle")), "自分の API キー（OpenAI）");
  EXPECT_EQ(text(child<QLabel>(*tab, "languageDetail")), "APIの設定は保存済みです。接続結果は実行時に確認します。");
}

// With the on-device model chosen, the route's problem is that model's own state again: the box says it once.
TEST(EditModeTab, TheOnDeviceModelsStateIsShownOnceInEitherDisplayLanguage) {
  for (const DisplayLanguage language : {DisplayLanguage::Japanese, DisplayLanguage::English}) {
    // Set before the fixture and the tab are created, so that the texts are made in this language
    // from the start.
    setCurrentDisplayLanguage(language);
    test::SettingsPageFixture f;
    // Captures the language by value, so the reader does not depend on the loop variable.
    f.readiness.readLanguage = [language] {
      return PermissionStatus::LanguagePart{{}, failureReason(AppleIntelligenceReadiness::unsupported, language)};
    };
    f.readiness.refreshLanguage();
    auto tab = f.show<EditModeTab>(SettingsTab::edit);
    EXPECT_EQ(text(child<QLabel>(*tab, "languageTitle")), title(AppleIntelligenceReadiness::unsupported, language));
    // The problem handed in is the failureReason text, but the box has to show the state's own
    // detail. If the problem were shown too, the exact comparison would fail.
    EXPECT_EQ(text(child<QLabel>(*tab, "languageDetail")), detail(AppleIntelligenceReadiness::unsupported, language));
    test::saveScreenshot(*tab, "settings",
                         language == DisplayLanguage::English ? "edit-mode-no-model-en" : "edit-mode-no-model");
  }
  // The language is shared beyond each fixture, and the loop ends in English; later tests expect
  // Japanese.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

TEST(EditModeTab, TheSwitchStoresAtOnceAndItsFooterFollowsThePushToTalkKey) {
  test::SettingsPageFixture f;
  auto tab = f.show<EditModeTab>(SettingsTab::edit);
  auto* toggle = child<QCheckBox>(*tab, "editSelectionByVoice");
  // With nothing stored by this test yet, the switch starts on, so one click has to store false.
  EXPECT_TRUE(toggle->isChecked());
  toggle->click();
  // Checked without a settle or a save step. Comparing with an optional that holds false tells a
  // stored "off" from a missing value.
  EXPECT_EQ(f.store->object("editSelectionByVoice"), std::optional<DefaultsValue>(DefaultsValue(false)));

  const std::string before = text(child<QLabel>(*tab, "editToggleFooter"));
  EXPECT_EQ(before, "文字を選択した状態で 右Alt を押すと、録音中の表示の縁が光る");
  // Works on a copy of the assignments and changes one key; the change takes effect only through
  // save, which returns no value on success.
  auto assignments = f.shortcuts.assignments();
  assignments.pushToTalk = KeyShortcut::hold(keycode::rightCommand);
  ASSERT_EQ(f.shortcuts.save(assignments), std::nullopt);
  // The footer is rewritten in the open tab, without showing it again, and names the new key where
  // it said 右Alt before.
  f.settle();
  EXPECT_EQ(text(child<QLabel>(*tab, "editToggleFooter")),
            "文字を選択した状態で 右Super を押すと、録音中の表示の縁が光る");
}

}  // namespace
}  // namespace koravo
