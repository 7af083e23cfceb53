// In the English display language no window, tab, guide page, menu or panel of the composed application
// shows Japanese: every text a view shows goes through the string table. Names that are shown as they
// are written (the language picker's 日本語) are the only exceptions.
#include "koravo-voice/application.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/edit_command_catalog.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/dictation/hud_model.h"
#include "app/permissions/permission_status.h"
#include "app/shell/tandel_settings.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/history/history_window.h"
#include "ui/menu/menu_bar_extra.h"
#include "ui/onboarding/onboarding_content.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/settings/settings_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

// Kana, kanji, Japanese punctuation and full-width forms.
bool isJapanese(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xFF01 && c <= 0xFF9F);
}

// Shown verbatim in every display language: the language's own name, and the edit instructions as they
// are said.
const std::set<QString>& verbatim() {
  static const std::set<QString> names = [] {
    std::set<QString> all{QStringLiteral("日本語")};
    const EditCommandCatalog catalog = EditCommandCatalog::build(DisplayLanguage::English);
    for (const auto* group : {&catalog.ruleCommands, &catalog.modelCommands, &catalog.composeCommands}) {
      for (const EditCommandEntry& entry : *group) all.insert(QString::fromStdString(entry.instruction));
    }
    return all;
  }();
  return names;
}

// Japanese outside “quotes”: a quoted phrase or mark is what the user types or says, and stays as it is.
bool showsJapanese(const QString& text) {
  if (verbatim().count(text) != 0) return false;
  bool quoted = false;
  for (const char32_t c : text.toUcs4()) {
    if (c == U'“') quoted = true;
    if (c == U'”') quoted = false;
    if (!quoted && isJapanese(c)) return true;
  }
  return false;
}

QString plain(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

// Every text a user can see in `root`: labels, buttons, fields, pickers, group titles, tabs, tool tips.
std::vector<QString> visibleTexts(QWidget& root) {
  std::vector<QString> texts;
  auto add = [&](const QString& text) {
    if (!text.trimmed().isEmpty()) texts.push_back(text);
  };
  add(root.windowTitle());
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&root)) continue;
    add(widget->toolTip());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(plain(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text());
    if (auto* field = qobject_cast<QLineEdit*>(widget)) add(field->placeholderText());
    if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) add(editor->placeholderText());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) add(group->title());
    if (auto* picker = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < picker->count(); ++i) add(picker->itemText(i));
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
    }
  }
  return texts;
}

std::vector<QString> menuTexts(QMenu& menu) {
  std::vector<QString> texts;
  for (QAction* action : menu.actions()) {
    if (!action->isVisible() || action->isSeparator()) continue;
    texts.push_back(action->text());
    if (action->menu() != nullptr) {
      const auto inner = menuTexts(*action->menu());
      texts.insert(texts.end(), inner.begin(), inner.end());
    }
  }
  return texts;
}

class EnglishTextsTest : public testing::Test {
 protected:
  void SetUp() override {
    setCurrentDisplayLanguage(DisplayLanguage::English);
    // An English user dictates in English: the phrases the views name are then English too.
    stores.settings.setLocaleIdentifier("en-US");
    platform.speech.supported = {"en-US"};
    app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
  }
  void TearDown() override {
    app.reset();
    pumpUntil([] { return false; }, 10ms);
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // A new guide page fades in; its picture is taken once it is there.
  void settleGuide() {
    QWidget* pages = app->onboarding().content()->currentPage()->parentWidget();
    pumpUntil([&] { return pages->graphicsEffect() == nullptr; }, 3s);
  }
  void expectEnglish(const std::vector<QString>& texts, const std::string& where) {
    for (const QString& text : texts) {
      EXPECT_FALSE(showsJapanese(text)) << where << " shows “" << text.toStdString() << "”";
    }
  }

  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  TempDir dir{"kven"};
  static inline int domains = 0;
  PrivateStores stores{platform, dir.path(), "english.texts" + std::to_string(++domains)};
  std::unique_ptr<Application> app;
};

TEST_F(EnglishTextsTest, EverySettingsTabSpeaksEnglish) {
  for (const SettingsTab tab : kAllSettingsTabs) {
    SettingsWindow& window = app->openSettings(tab);
    settle();
    const std::string name(rawValue(tab));
    expectEnglish(visibleTexts(window), "settings tab " + name);
    saveScreenshot(window, "english", "settings-" + name);
  }
}

TEST_F(EnglishTextsTest, EveryGuidePageSpeaksEnglish) {
  auto walk = [&](std::int64_t step, const std::string& name) {
    stores.store->set(settings_keys::onboardingStep, DefaultsValue(step));
    app->onboarding().show(app->controller());
    settle();
    settleGuide();
    QWidget* page = app->onboarding().content();
    ASSERT_NE(page, nullptr);
    expectEnglish(visibleTexts(*page->window()), "guide " + name);
    saveScreenshot(*page->window(), "english", "guide-" + name);
    app->onboarding().close();
    settle();
  };
  // Before anything is ready the guide stops on its preparation page.
  walk(0, "1-welcome");
  walk(1, "2-preparation-not-ready");
  app->permissions().refresh("en-US");
  ASSERT_TRUE(pumpUntil([&] { return app->permissions().snapshot().speechModel.has_value(); }, 3s));
  app->controller().start();
  ASSERT_TRUE(app->controller().isReady());
  walk(1, "2-preparation");
  walk(2, "3-trial");
  // The later pages come after the trial; it is put off, as a user may.
  stores.store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
  app->onboarding().show(app->controller());
  settle();
  OnboardingContent& content = *app->onboarding().content();
  QPushButton* later = nullptr;
  for (QPushButton* button : content.currentPage()->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Try it later")) later = button;
  }
  ASSERT_NE(later, nullptr);
  later->click();
  settle();
  settleGuide();
  expectEnglish(visibleTexts(*content.window()), "guide 4-editing");
  saveScreenshot(*content.window(), "english", "guide-4-editing");
  content.nextButton()->click();
  settle();
  settleGuide();
  expectEnglish(visibleTexts(*content.window()), "guide 5-done");
  saveScreenshot(*content.window(), "english", "guide-5-done");
}

TEST_F(EnglishTextsTest, TheHistoryWindowAndTheTrayMenuSpeakEnglish) {
  HistoryWindow& history = app->openHistory();
  settle();
  expectEnglish(visibleTexts(history), "history window");
  saveScreenshot(history, "english", "history");
  expectEnglish(menuTexts(app->menuBar().menu()), "tray menu");
}

// The heads-up panel's line in every status, mode and outcome.
TEST(EnglishHUDTexts, EveryStatusOfTheHeadsUpPanelSpeaksEnglish) {
  const HUDMode modes[] = {HUDMode::dictation, HUDMode::edit,   HUDMode::apps,
                           HUDMode::links,     HUDMode::search, HUDMode::agent};
  std::vector<HUDStatus> statuses{HUDStatus::thinking()};
  for (const HUDMode mode : modes) {
    for (const auto& make : {HUDStatus::preparing, HUDStatus::listening, HUDStatus::noVoice, HUDStatus::finalizing}) {
      statuses.push_back(make(mode));
    }
  }
  for (const auto kind : {HUDOutcome::Kind::inserted, HUDOutcome::Kind::opened, HUDOutcome::Kind::sent,
                          HUDOutcome::Kind::merged, HUDOutcome::Kind::cancelled, HUDOutcome::Kind::undone}) {
    statuses.push_back(HUDStatus::done(HUDOutcome::of(kind)));
  }
  for (const HUDStatus& status : statuses) {
    const QString text = QString::fromStdString(statusText(status, DisplayLanguage::English));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(showsJapanese(text)) << text.toStdString();
  }
}

}  // namespace
}  // namespace koravo::test
