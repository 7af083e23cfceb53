/*
 * Checks the permissions section from two sides: the row functions called on snapshots built by
 * hand, and the real widgets run over a fake platform. In the widget tests a PermissionStatus
 * reads the fakes and the settings, the section turns each snapshot into row views, and shown()
 * flattens those views into plain values to compare. Time moves only through the manual scheduler,
 * and posted work lands only in pump(). A test therefore sets the fakes, shows the section,
 * advances or clicks, pumps, and then looks.
 */
#include "ui/permissions/permissions_section.h"

#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/formatting/model_route.h"
#include "app/permissions/permission_rows.h"
#include "app/shell/tandel_settings.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/icons/lucide_icon.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace koravo {
namespace {

// One row as the user sees it, compared as a whole. A hidden label or button becomes an empty
// string, so a visible one with empty text would compare equal to it.
struct ShownRow {
  std::string title;
  bool checked;
  std::string detail;  // empty when none is shown
  std::string button;  // empty when none is shown
  bool busy;
  bool operator==(const ShownRow&) const = default;
};

// GoogleTest prints a failed comparison through this operator; without it a mismatch would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const ShownRow& r) {
  return out << r.title << (r.checked ? " ✓" : " ○") << " [" << r.detail << "] <" << r.button << ">"
             << (r.busy ? " busy" : "");
}

std::vector<ShownRow> shown(const PermissionRowGroup& group) {
  std::vector<ShownRow> rows;
  // isVisibleTo(view) asks whether the child would show if its row did, so the result does not
  // depend on the row itself being on screen. Only the circleCheck icon counts as checked; every
  // other icon reads as unchecked.
  for (const PermissionRowView* view : group.rowViews()) {
    rows.push_back({view->titleLabel()->text().toStdString(), view->stateIcon()->icon() == Icon::circleCheck,
                    view->detailLabel()->isVisibleTo(view) ? view->detailLabel()->text().toStdString() : "",
                    view->button()->isVisibleTo(view) ? view->button()->text().toStdString() : "",
                    view->busyIndicator()->isVisibleTo(view)});
  }
  return rows;
}

class PermissionsSectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest builds a new fixture for each test, so the static counter gives each store a
    // domain of its own: suffix 1 for the first test in the process, 2 for the next.
    store = DefaultsStore::forDomain("permissions.section.test" + std::to_string(++stores), dir.path() / "config");
    settings = std::make_unique<TandelSettings>(*store);
    // As on this desktop: the on-device recognizer knows US English only.
    platform.speech.supported = {"en-US"};
    makeStatus();
  }
  // Builds a new status over the current fakes and settings and drops the old one with its
  // callbacks. Callbacks set by a test must be set again after this call, and a section built on
  // the old status must not be used any more.
  void makeStatus() {
    status = std::make_unique<PermissionStatus>(platform, *settings);
    // Takes the default snapshot, which reads the fakes, and replaces only the microphone state
    // with the fixture's. Every call raises reads, which is how the tests below measure polling.
    status->readSnapshot = [this] {
      ++reads;
      PermissionSnapshot s = status->defaultSnapshot();
      s.microphone = microphone;
      return s;
    };
    // Records the requested settings page instead of opening one.
    status->openPrivacyPane = [this](const std::string& anchor) { panes.push_back(anchor); };
  }
  // Several passes let work that one handled event posts in turn run as well before the checks.
  static void pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Members are built in this order and destroyed in reverse: the platform needs the scheduler in
  // its initializer, and the status goes before the settings and platform it was built on.
  test::ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  test::TempDir dir;
  static inline int stores = 0;
  std::shared_ptr<DefaultsStore> store;
  std::unique_ptr<TandelSettings> settings;
  std::unique_ptr<PermissionStatus> status;
  AccessState microphone = AccessState::granted;
  int reads = 0;
  std::vector<std::string> panes;
};

TEST_F(PermissionsSectionTest, eachSnapshotShowsItsRowsAndWaysOut) {
  const std::string unsupported =
      "この言語の音声認識に対応していません。\n聞き取る言語を変更してください\n"
      "このパソコンの音声認識は英語（米国）だけです。\n英語を選ぶか、「入力」で Avalon とキーを設定してください";
  const std::string atspiOff =
      "デスクトップのアクセシビリティ機能（AT-SPI）がオフです。\n「許可する」でオンにします";
  struct Case {
    const char* name;
    const char* locale;
    SpeechProvider provider;
    bool trusted;
    std::vector<ShownRow> required;
  };
  // The supported list holds only en-US, so ja-JP with the on-device recognizer turns the third
  // row into an error with a way out. With Avalon the speech-model row is left out altogether,
  // which is why that case expects two rows, even for ja-JP.
  const Case cases[] = {
      {"granted", "en-US", SpeechProvider::apple, true,
       {{"マイク", true, "", "", false}, {"アクセシビリティ", true, "", "", false},
        {"音声認識モデル", true, "", "", false}}},
      {"missing", "en-US", SpeechProvider::apple, false,
       {{"マイク", true, "", "", false}, {"アクセシビリティ", false, atspiOff, "許可する", false},
        {"音声認識モデル", true, "", "", false}}},
      {"unsupported-locale", "ja-JP", SpeechProvider::apple, true,
       {{"マイク", true, "", "", false}, {"アクセシビリティ", true, "", "", false},
        {"音声認識モデル", false, unsupported, "「入力」を開く", false}}},
      {"avalon-without-key", "ja-JP", SpeechProvider::avalon, true,
       {{"マイク", true, "", "", false}, {"アクセシビリティ", true, "", "", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings->setSpeechProvider(c.provider);
    platform.accessibility.trusted = c.trusted;
    makeStatus();
    PermissionsSection section(*status, scheduler, c.locale);
    section.resize(520, 420);
    section.show();
    // The speech-model check answers on the event loop: until then the row says it is checking.
    if (c.provider == SpeechProvider::apple) {
      // Index 2 is the speech-model row, after microphone and accessibility. This has to run
      // before pump(), which delivers the answer and ends the busy state.
      ASSERT_EQ(shown(*section.requiredGroup()).at(2), (ShownRow{"音声認識モデル", false, "状態を確認しています", "", true}));
    }
    pump();
    EXPECT_EQ(shown(*section.requiredGroup()), c.required);
    EXPECT_EQ(section.requiredGroup()->headerLabel()->text().toStdString(), "動くのに要るもの");
    EXPECT_EQ(section.languageGroup()->headerLabel()->text().toStdString(), "AIで使えるもの");
    const auto language = shown(*section.languageGroup());
    ASSERT_EQ(language.size(), 1U);
    EXPECT_EQ(language[0].title, "言語モデル");
    EXPECT_FALSE(language[0].checked);
    EXPECT_EQ(language[0].button, "「AI」を開く");
    EXPECT_FALSE(section.optionalGroup()->isVisibleTo(&section)) << "no agent permission is ever known";
    test::saveScreenshot(section, "permissions", c.name, QColor(236, 236, 236));
    // Only the unsupported-locale case gets in here: the first two have no button on their third
    // row and the Avalon case has no third row. The size test comes first because it guards the
    // index.
    if (c.required.size() == 3 && !c.required[2].button.empty()) {
      // No model can be downloaded here: the button leads to the speech service's settings.
      int opened = 0;
      // The callback refers to a local of this block; makeStatus() in the next pass discards it
      // together with the status.
      status->openSpeechServiceSettings = [&opened] { ++opened; };
      section.requiredGroup()->rowViews().at(2)->button()->click();
      pump();
      EXPECT_EQ(opened, 1);
      EXPECT_FALSE(status->snapshot().downloadingModel);
      EXPECT_EQ(platform.speech.installations, 0);
    }
    section.hide();
  }
}

// One snapshot is changed step by step, so each expectation also rests on the values set before
// it. Inserting or reordering steps can change what later lines check.
TEST_F(PermissionsSectionTest, rowsAndButtonsFollowTheRules) {
  PermissionSnapshot s;
  s.microphone = AccessState::denied;
  EXPECT_EQ(microphoneRow(s).detail, "許可されていません");
  EXPECT_EQ(microphoneRow(s).button, PermissionRow::Button::openSettings);
  s.microphone = AccessState::notDetermined;
  EXPECT_EQ(microphoneRow(s).detail, std::nullopt);
  EXPECT_EQ(microphoneRow(s).button, PermissionRow::Button::request);

  // An unsupported language wins over a running download and leads to the input settings instead of a
  // download; a failure shows with the download button.
  s.speechModelSupported = false;
  s.downloadingModel = true;
  EXPECT_FALSE(speechModelRow(s).working);
  EXPECT_EQ(speechModelRow(s).button, PermissionRow::Button::openInput);
  s.speechModelSupported = true;
  EXPECT_TRUE(speechModelRow(s).working);
  s.downloadingModel = false;
  s.speechModel = false;
  s.speechModelError = "ダウンロードできませんでした";
  EXPECT_EQ(speechModelRow(s).detail, "ダウンロードできませんでした");
  EXPECT_EQ(speechModelRow(s).button, PermissionRow::Button::download);
  // With the error gone and all else equal the detail is gone too, so the text above came from
  // speechModelError and not from the missing model.
  s.speechModelError.reset();
  EXPECT_EQ(speechModelRow(s).detail, std::nullopt);

  // The language model: the API destination, or why nothing can be used.
  s.language = LanguageState::api("OpenRouter");
  EXPECT_EQ(languageRow(s).detail, "自分の API キー（OpenRouter）");
  EXPECT_EQ(languageRow(s).ok, true);
  // A default state has no usable model. Without a languageProblem the row supplies its own
  // two-line reason; once a problem is set, that text is shown unchanged in its place.
  s.language = LanguageState{};
  const auto reason = languageRow(s).detail.value_or("");
  EXPECT_NE(reason.find('\n'), std::string::npos) << "title and explanation on two lines: " << reason;
  s.languageProblem = "APIキーが未設定です。設定の「AI」で保存してください";
  EXPECT_EQ(languageRow(s).detail, s.languageProblem);

  s.mailAutomation = AccessState::notDetermined;
  s.calendar = AccessState::notDetermined;
  // The order of the result is fixed by the function: calendar comes first although mail
  // automation was set first. The same notDetermined state gives a request button for one and a
  // settings button for the other.
  const auto optional = optionalRows(s);
  ASSERT_EQ(optional.size(), 2U);
  EXPECT_EQ(optional[0].kind, PermissionKind::calendar);
  EXPECT_EQ(optional[0].button, PermissionRow::Button::request);
  EXPECT_EQ(optional[1].button, PermissionRow::Button::openSettings) << "automation is opened, never asked";
}

// 許可する switches the desktop's accessibility bus on and the row turns granted, saying that programs
// started earlier need a restart; a desktop without a switch gets its own settings opened instead.
TEST_F(PermissionsSectionTest, allowingAccessibilityTurnsTheBusOnAndTheRowShowsGranted) {
  platform.accessibility.trusted = false;
  // Makes the fake switch take effect at once, so the refresh after the click already finds access
  // granted.
  platform.a11ySwitch.onTurnOn = [this] { platform.accessibility.trusted = true; };
  PermissionsSection section(*status, scheduler, "en-US");
  section.resize(520, 420);
  section.show();
  pump();
  test::saveScreenshot(section, "permissions", "accessibility-off", QColor(236, 236, 236));
  section.requiredGroup()->rowViews().at(1)->button()->click();
  pump();
  EXPECT_EQ(platform.a11ySwitch.turnOns, 1);
  EXPECT_TRUE(panes.empty()) << "the switch did it: no settings program is opened";
  EXPECT_EQ(status->snapshot().speechModelLocale, "en-US");
  // The row is checked and still has a detail, unlike a row that was granted from the start, whose
  // detail is empty.
  EXPECT_EQ(shown(*section.requiredGroup()).at(1),
            (ShownRow{"アクセシビリティ", true,
                      "オンにしました。これより前に起動したアプリは、起動し直すと文字を入力できるようになります", "",
                      false}));
  test::saveScreenshot(section, "permissions", "accessibility-turned-on", QColor(236, 236, 236));

  // A bus that follows the switch late is found by the checks within two seconds.
  platform.accessibility.trusted = false;
  platform.a11ySwitch.onTurnOn = nullptr;
  // No refresh has run since access was taken away, so the row still shows granted with its button
  // hidden. QAbstractButton::click() needs an enabled button, not a visible one.
  section.requiredGroup()->rowViews().at(1)->button()->click();
  pump();
  platform.accessibility.trusted = true;
  const int before = reads;
  scheduler.advance(std::chrono::seconds(2));
  pump();
  // The normal two-second rhythm would add one read in this span. Two or more show that the click
  // also started closer checks of its own.
  EXPECT_GE(reads, before + 2);
  EXPECT_TRUE(shown(*section.requiredGroup()).at(1).checked);

  platform.accessibility.trusted = false;
  platform.a11ySwitch.available = false;
  platform.a11ySwitch.on = false;
  // Lets one regular refresh find that access is gone before the click that must fall back to the
  // settings page.
  scheduler.advance(std::chrono::seconds(2));
  pump();
  section.requiredGroup()->rowViews().at(1)->button()->click();
  EXPECT_EQ(panes, (std::vector<std::string>{"Privacy_Accessibility"}));
}

TEST_F(PermissionsSectionTest, refreshesEveryTwoSecondsWhileShownForItsLocale) {
  PermissionsSection section(*status, scheduler, "en-US");
  EXPECT_EQ(reads, 0) << "not before it is shown";
  section.show();
  EXPECT_EQ(reads, 1);
  // The reads fall at 0, 2000, 4000 and 6000 ms: one millisecond short of the interval adds
  // nothing, and the four-second step adds two.
  scheduler.advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(reads, 1);
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(reads, 2);
  scheduler.advance(std::chrono::seconds(4));
  EXPECT_EQ(reads, 4);

  // A new locale refreshes at once for it and keeps the 2-second rhythm from there.
  section.setLocale("ja-JP");
  EXPECT_EQ(reads, 5);
  EXPECT_EQ(status->snapshot().speechModelLocale, "ja-JP");
  scheduler.advance(std::chrono::seconds(2));
  EXPECT_EQ(reads, 6);

  // A change that a refresh finds shows at once.
  platform.accessibility.trusted = false;
  scheduler.advance(std::chrono::seconds(2));
  pump();
  // value_or(true) makes a row without a known state fail this check too, instead of passing as
  // not granted.
  EXPECT_FALSE(section.requiredGroup()->rowViews().at(1)->row().ok.value_or(true));

  section.hide();
  scheduler.advance(std::chrono::seconds(10));
  EXPECT_EQ(reads, 7) << "no polling while hidden";
  // Hiding cancels the timer itself; a timer that kept ticking without reading would leave a
  // pending entry here.
  EXPECT_EQ(scheduler.pendingCount(), 0U);
  section.show();
  EXPECT_EQ(reads, 8);
}

// The General tab's language-model row as the application builds it on this desktop, where the on-device
// model never exists: the way to a model (the AI tab and a key) is said once, and a saved key makes the
// row ready.
TEST_F(PermissionsSectionTest, theLanguageRowSaysOnceHowToGetAModel) {
  InMemorySecretStore secrets;
  struct Case {
    const char* name;
    DisplayLanguage display;
    ModelPreference preference;
    bool key;
    ShownRow row;
  };
  const Case cases[] = {
      {"general-model-row", DisplayLanguage::Japanese, ModelPreference::onDevice, false,
       {"言語モデル", false,
        "この環境ではオンデバイスAIを利用できません\n"
        "このデスクトップでAI編集を使うには、「AI」で自分のAPIキーを設定してください。音声入力は使えます。",
        "「AI」を開く", false}},
      {"general-model-row-en", DisplayLanguage::English, ModelPreference::onDevice, false,
       {"Language model", false,
        "On-device AI is not available on this system\nOn this desktop, AI edits need your own API key: set it "
        "under “AI”. Dictation works.",
        "Open “AI”", false}},
      {"general-model-row-no-key", DisplayLanguage::Japanese, ModelPreference::ownAPI, false,
       {"言語モデル", false, "APIキーが未設定です。設定の「AI」で保存してください", "「AI」を開く", false}},
      {"general-model-row-key", DisplayLanguage::Japanese, ModelPreference::ownAPI, true,
       {"言語モデル", true, "自分の API キー（OpenAI）", "", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The display language is shared by the whole process, so it is set before the section builds
    // its texts and put back to Japanese after the loop for the tests that follow.
    setCurrentDisplayLanguage(c.display);
    settings->setModelPreference(c.preference);
    settings->setApiProvider(APIProvider::openAI);
    if (c.key) {
      secrets.write("sk-test", rawValue(APIProvider::openAI));
    } else {
      // One secret store serves all the cases, so a case without a key removes it explicitly
      // instead of relying on the order of the table.
      secrets.remove(rawValue(APIProvider::openAI));
    }
    makeStatus();
    // Must follow makeStatus(), which would discard it. It reads the settings and secrets at each
    // call, with the on-device model fixed as unsupported.
    status->readLanguage = [this, &secrets, &c] {
      return languagePart(*settings, secrets, false, AppleIntelligenceReadiness::unsupported, c.display);
    };
    PermissionsSection section(*status, scheduler, "en-US");
    section.resize(520, 420);
    section.show();
    pump();
    const auto rows = shown(*section.languageGroup());
    // Stops the test before rows[0] is read from an empty list.
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0], c.row);
    test::saveScreenshot(section, "settings", c.name, QColor(236, 236, 236));
    section.hide();
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

}  // namespace
}  // namespace koravo
