// The AI tab over the real settings model and the secret store (an in-memory keyring here; the real
// keyring is the integration test's): the readiness and status lines per provider state, the key field,
// the model name per provider.
#include "ui/settings/ai_tab.h"

#include "app/formatting/model_route.h"
#include "tests/support/scripted_http_server.h"
#include "tests/ui/settings/settings_page_fixture.h"
#include "ui/icons/lucide_icon.h"
#include "ui/settings/apple_readiness_view.h"
#include "ui/settings/refresh_language_readiness.h"

#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace koravo {
namespace {

using test::child;
using test::shown;
using test::text;
using test::typeInto;

// Holds the settings page fixture, a local chat server and the tab under test. The tab is null
// until open() runs, so the helpers that go through form() may only be used after it. It is
// declared last and therefore destroyed first, while the fixture it was built from still exists.
struct AITabTest : ::testing::Test {
  test::SettingsPageFixture f;
  test::LoopbackChatServer server;
  std::unique_ptr<AITab> tab;

  // Builds and shows a fresh tab, replacing an earlier one. State that must be there when the tab
  // is built has to be set before this call.
  void open() {
    tab = f.show<AITab>(SettingsTab::ai);
    settle();
  }
  static void settle() { test::SettingsPageFixture::settle(); }
  AIModelForm& form() { return *tab->form(); }
  QLineEdit* keyField() { return child<QLineEdit>(form(), "keyField"); }
  // Returns nullopt for a hidden line, which keeps it apart from a line that is shown but empty.
  std::optional<std::string> status() {
    auto* label = child<QLabel>(form(), "statusLine");
    return shown(label) ? std::optional<std::string>(text(label)) : std::nullopt;
  }
  bool visible(const char* name) { return shown(form().findChild<QWidget*>(name)); }
  // QComboBox sends activated only when the user picks an entry, not on setCurrentIndex(), so the
  // signal is emitted by hand to act as a real choice. The entry is found by the provider's raw
  // value stored as its data, not by its label.
  void chooseProvider(APIProvider provider) {
    auto* picker = child<QComboBox>(form(), "providerPicker");
    const int index = picker->findData(QString::fromStdString(std::string(rawValue(provider))));
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    settle();
  }
};

// One provider state with the status text it must give. A nullopt status means that the line is
// hidden, and baseURLProblem says whether the separate address warning shows.
struct StatusCase {
  const char* name;
  ModelPreference preference;
  APIProvider provider;
  bool storedKey;
  bool onDevice;
  const char* baseURL;  // "loopback" = the test server
  std::optional<std::string> status;
  bool baseURLProblem;
};

TEST_F(AITabTest, TheStatusLineAndTheAddressWarningFollowEachProviderState) {
  // Without an OpenAI key the line asks for one, unless the on-device model is available, when it
  // says that this model is used meanwhile. A custom server on loopback needs no key and is named
  // by its host, 127.0.0.1. Plain http to another host gives both the status text and the warning,
  // while an empty address gives the text alone.
  const StatusCase cases[] = {
      {"on-device, unavailable", ModelPreference::onDevice, APIProvider::openAI, true, false, "", std::nullopt, false},
      {"on-device, available", ModelPreference::onDevice, APIProvider::openAI, false, true, "", std::nullopt, false},
      {"openAI without key", ModelPreference::ownAPI, APIProvider::openAI, false, false, "",
       "APIキーが未設定です。設定の「AI」で保存してください", false},
      {"openAI with key", ModelPreference::ownAPI, APIProvider::openAI, true, false, "",
       "選んだ文・頼みごと・整形する文・返信するメールをOpenAIに送ります。", false},
      {"openRouter with key", ModelPreference::ownAPI, APIProvider::openRouter, true, false, "",
       "選んだ文・頼みごと・整形する文・返信するメールをOpenRouterに送ります。", false},
      {"incomplete, on-device available", ModelPreference::ownAPI, APIProvider::openAI, false, true, "",
       "API の設定がそろうまで、オンデバイスAI を使います", false},
      {"custom on the loopback server, no key", ModelPreference::ownAPI, APIProvider::custom, false, false, "loopback",
       "選んだ文・頼みごと・整形する文・返信するメールを127.0.0.1に送ります。", false},
      {"custom over plain http elsewhere", ModelPreference::ownAPI, APIProvider::custom, true, false,
       "http://models.example.com/v1", "APIの接続先URLを確認してください。設定の「AI」で変更できます", true},
      {"custom without address", ModelPreference::ownAPI, APIProvider::custom, true, false, "",
       "APIの接続先URLを確認してください。設定の「AI」で変更できます", false},
  };
  // Gives the custom provider a model name up front, so that its rows differ only in address and
  // key.
  f.settings.setApiModels({{"custom", "local-model"}});
  open();
  // The same tab goes through all rows, so each pass sets every input again; a value left from the
  // row before would otherwise decide the result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.onDeviceAvailable = c.onDevice;
    f.onDevice = c.onDevice ? AppleIntelligenceReadiness::available : AppleIntelligenceReadiness::unsupported;
    f.settings.setModelPreference(c.preference);
    f.settings.setApiProvider(c.provider);
    // baseURL is a C string, so it is wrapped in std::string to compare the characters and not the
    // pointers.
    f.settings.setCustomBaseURL(std::string(c.baseURL) == "loopback" ? server.baseURL() : c.baseURL);
    if (c.storedKey) {
      f.secrets.write("sk-test", rawValue(c.provider));
    } else {
      f.secrets.remove(rawValue(c.provider));
    }
    // Takes up the new key and readiness, which were changed behind the tab's back; settle() then
    // lets the form catch up before it is read.
    tab->refresh();
    settle();
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(visible("baseURLProblem"), c.baseURLProblem);
    // The preference alone decides which of the two sections shows, so exactly one is visible in
    // each row. The address field needs the custom provider as well.
    EXPECT_EQ(visible("readinessSection"), c.preference == ModelPreference::onDevice);
    EXPECT_EQ(visible("apiSection"), c.preference == ModelPreference::ownAPI);
    EXPECT_EQ(visible("baseURLField"), c.preference == ModelPreference::ownAPI && c.provider == APIProvider::custom);
  }
  test::saveScreenshot(*tab, "settings", "ai-custom-address-problem");

  // The missing key reads as in every other place that reports it, in English too.
  f.settings.setCustomBaseURL("");
  f.settings.setApiProvider(APIProvider::openAI);
  f.secrets.remove(rawValue(APIProvider::openAI));
  setCurrentDisplayLanguage(DisplayLanguage::English);
  tab->refresh();
  settle();
  EXPECT_EQ(status(), "No API key is set. Save one under “AI” in Settings");
  // The language outlives this test, so it goes back to the one the other tests expect.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

TEST_F(AITabTest, TheOnDeviceSectionShowsTheStateAndItsButtonsUnlessReady) {
  for (const auto state : kAllAppleIntelligenceReadinesses) {
    // Set before open(), so that each new tab starts in the state under test.
    f.onDevice = state;
    open();
    SCOPED_TRACE(std::string(rawValue(state)));
    // The expected texts come from title() and detail() themselves: this checks that the labels
    // follow the state, not the wording.
    EXPECT_EQ(text(child<QLabel>(form(), "readinessTitle")), title(state, DisplayLanguage::Japanese));
    EXPECT_EQ(text(child<QLabel>(form(), "readinessDetail")), detail(state, DisplayLanguage::Japanese));
    EXPECT_EQ(visible("openSystemSettings"), state != AppleIntelligenceReadiness::available);
    EXPECT_EQ(visible("recheck"), state != AppleIntelligenceReadiness::available);
    EXPECT_EQ(child<LucideIcon>(form(), "readinessIcon")->icon(),
              state == AppleIntelligenceReadiness::available ? Icon::circleCheck : Icon::circleDashed);
    if (state == AppleIntelligenceReadiness::unsupported) {
      EXPECT_EQ(status(), std::nullopt);
      test::saveScreenshot(*tab, "settings", "ai-on-device-unsupported");
      QTest::mouseClick(child<QPushButton>(form(), "openSystemSettings"), Qt::LeftButton);
      // The fixture's count runs on across the loop; it is 1 because the click happens for the
      // unsupported state only.
      EXPECT_EQ(f.systemSettingsOpened, 1);
    }
  }
}

TEST_F(AITabTest, WithoutASettingsPageForTheModelOnlyTheRecheckButtonIsShown) {
  f.systemSettingsPage = false;
  f.onDevice = AppleIntelligenceReadiness::unsupported;
  open();
  EXPECT_TRUE(visible("readinessSection"));
  // The button is not created at all here, as opposed to the ready state above, where it is merely
  // not shown.
  EXPECT_EQ(form().findChild<QPushButton*>("openSystemSettings"), nullptr);
  EXPECT_TRUE(visible("recheck"));
  test::saveScreenshot(*tab, "settings", "ai-on-device-no-settings-page");
}

TEST_F(AITabTest, AKeyIsSavedTrimmedAndTheFormStartsAfreshAfterSaveAndDelete) {
  f.settings.setModelPreference(ModelPreference::ownAPI);
  open();
  EXPECT_EQ(keyField()->placeholderText(), QStringLiteral("sk-..."));
  EXPECT_FALSE(visible("saveKey"));
  EXPECT_FALSE(visible("deleteKey"));

  typeInto(keyField(), QStringLiteral("   "), true);
  // A draft of blanks alone is not a key: nothing is stored, and the field keeps what was typed.
  settle();
  EXPECT_EQ(f.secrets.read("openAI"), std::nullopt);
  EXPECT_EQ(keyField()->text(), QStringLiteral("   "));

  // The blanks in front and the line break behind must not reach the store: "  sk-live-123\n" is
  // saved as "sk-live-123".
  typeInto(keyField(), QStringLiteral("  sk-live-123\n"));
  EXPECT_TRUE(visible("saveKey"));
  QTest::keyClick(keyField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(f.secrets.read("openAI"), std::optional<std::string>("sk-live-123"));
  // The revision moves on a successful save; the failed write in the next test leaves it at 0.
  EXPECT_EQ(tab->model().keyRevision(), 1);
  // The saved key is not shown again. The empty field and its placeholder are all that tell the
  // user one is stored.
  EXPECT_EQ(keyField()->text(), QString());
  EXPECT_EQ(keyField()->placeholderText(), QStringLiteral("保存済み"));
  EXPECT_TRUE(visible("deleteKey"));
  EXPECT_FALSE(visible("saveKey"));
  test::saveScreenshot(*tab, "settings", "ai-key-saved");

  QTest::mouseClick(child<QPushButton>(form(), "deleteKey"), Qt::LeftButton);
  settle();
  EXPECT_EQ(f.secrets.read("openAI"), std::nullopt);
  EXPECT_EQ(keyField()->placeholderText(), QStringLiteral("sk-..."));
  EXPECT_FALSE(visible("deleteKey"));
  // Saving, reading and deleting may be logged, but no line may contain the key itself.
  for (const auto& line : f.secretLog) EXPECT_EQ(line.find("sk-live-123"), std::string::npos) << line;
}

TEST_F(AITabTest, LeavingTheKeyFieldSavesTheDraftAndAFailedWriteKeepsItWithTheError) {
  f.settings.setModelPreference(ModelPreference::ownAPI);
  open();
  // Set after open(), so the tab opens normally and only the save that follows fails.
  f.keychain.failWrites(-25308);
  typeInto(keyField(), QStringLiteral("sk-a"));
  // Moving the focus to another field is what starts the save; neither Return nor the save button
  // is used.
  child<QLineEdit>(form(), "modelField")->setFocus();  // tabbing away
  settle();
  EXPECT_EQ(f.secrets.read("openAI"), std::nullopt);
  EXPECT_TRUE(visible("keyError"));
  EXPECT_FALSE(text(child<QLabel>(form(), "keyError")).empty());
  // A failed save keeps the draft, so the user can try again without typing the key anew, and
  // leaves the revision alone.
  EXPECT_EQ(form().keyDraft(), "sk-a");
  EXPECT_EQ(tab->model().keyRevision(), 0);
  test::saveScreenshot(*tab, "settings", "ai-key-error");

  // Another provider drops the draft and the error; nothing is written for either.
  chooseProvider(APIProvider::openRouter);
  // The draft was meant for OpenAI, so it must not follow the user to another provider and be
  // saved under that name.
  EXPECT_EQ(form().keyDraft(), "");
  EXPECT_FALSE(visible("keyError"));
  EXPECT_EQ(keyField()->placeholderText(), QStringLiteral("sk-or-..."));

  // Ends the failure, so the next save goes through and lands under the provider chosen at that
  // moment.
  f.keychain.failWrites(std::nullopt);
  typeInto(keyField(), QStringLiteral("sk-or-b"));
  child<QLineEdit>(form(), "modelField")->setFocus();
  settle();
  EXPECT_EQ(f.secrets.read("openRouter"), std::optional<std::string>("sk-or-b"));
  EXPECT_EQ(f.secrets.read("openAI"), std::nullopt);
}

// A desktop without a Secret Service: the key's error says that none runs and what provides one.
TEST_F(AITabTest, WithoutAKeyringServiceTheKeyErrorSaysWhatProvidesOne) {
  f.settings.setModelPreference(ModelPreference::ownAPI);
  open();
  f.keychain.failWrites(keychain_status::kNotAvailable);
  typeInto(keyField(), QStringLiteral("sk-a"));
  child<QLineEdit>(form(), "modelField")->setFocus();
  settle();
  EXPECT_TRUE(visible("keyError"));
  // The previous failure test only asks for some text; this status has its own message, so the
  // exact wording is checked.
  EXPECT_EQ(text(child<QLabel>(form(), "keyError")),
            "キーリングのサービス（Secret Service）が動いていないため、保存できませんでした。Debianではgnome-keyringパッケージが提供します。");
  EXPECT_EQ(form().keyDraft(), "sk-a");
  EXPECT_EQ(f.secrets.read("openAI"), std::nullopt);
  test::saveScreenshot(*tab, "settings", "ai-key-no-keyring", QColor(236, 236, 236));
}

TEST_F(AITabTest, EachProviderKeepsItsOwnModelNameAndOnlyCatalogueProvidersOfferSuggestions) {
  f.settings.setModelPreference(ModelPreference::ownAPI);
  open();
  // Looks the field up at each use, so no pointer is held across a change of provider.
  auto model = [&] { return child<QLineEdit>(form(), "modelField"); };
  EXPECT_EQ(model()->placeholderText(), QString::fromStdString(defaultModel(APIProvider::openAI)));
  typeInto(model(), QStringLiteral("gpt-x"));
  chooseProvider(APIProvider::openRouter);
  EXPECT_EQ(model()->text(), QString());
  typeInto(model(), QStringLiteral("router/model"));
  // Clearing the name stores an empty entry for OpenRouter and does not remove it, which is why
  // the map below has both providers. The OpenAI name survives the switch.
  typeInto(model(), QString());
  EXPECT_EQ(f.settings.apiModels(), (APIModels{{"openAI", "gpt-x"}, {"openRouter", ""}}));

  auto* suggestions = child<QToolButton>(form(), "modelSuggestions");
  ASSERT_TRUE(shown(suggestions));
  const auto actions = suggestions->menu()->actions();
  // The count is asserted first because actions[0] is used right after it.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(suggestedModels(APIProvider::openRouter).size()));
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Gemma 3 12B（速さと品質のバランス）"));
  // trigger() runs the action without opening the menu. The menu shows a readable label, but what
  // goes into the settings and the field is the model's identifier.
  actions[0]->trigger();
  settle();
  EXPECT_EQ(f.settings.apiModels().at("openRouter"), "google/gemma-3-12b-it");
  EXPECT_EQ(model()->text(), QStringLiteral("google/gemma-3-12b-it"));

  chooseProvider(APIProvider::custom);
  EXPECT_FALSE(shown(child<QToolButton>(form(), "modelSuggestions")));
  EXPECT_EQ(model()->placeholderText(), QStringLiteral("モデル名"));
  EXPECT_EQ(f.settings.apiModels().at("openAI"), "gpt-x");
}

TEST_F(AITabTest, TheLanguageReadinessIsRefreshedEveryTwoSecondsWhileTheTabIsShown) {
  int refreshes = 0;
  // Replaced before open(), because showing the tab already makes the first read.
  f.readiness.readLanguage = [&refreshes] {
    ++refreshes;
    return PermissionStatus::LanguagePart{};
  };
  open();
  EXPECT_EQ(refreshes, 1);
  f.scheduler.advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(refreshes, 1);
  f.scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(refreshes, 2);
  // Reads fall at 0, 2000, 4000 and 6000 ms, so this step adds two.
  f.scheduler.advance(std::chrono::seconds(4));
  EXPECT_EQ(refreshes, 4);
  tab->hide();
  f.scheduler.advance(std::chrono::seconds(10));
  // Ten seconds would add five reads if hiding did not stop the polling. Showing the tab again
  // reads at once, without waiting for the interval.
  EXPECT_EQ(refreshes, 4);
  tab->show();
  EXPECT_EQ(refreshes, 5);
}

}  // namespace
}  // namespace koravo
