// The guide on a plain desktop, as a newcomer meets it: no key for the chosen Avalon service, a default
// input that records nothing, no tray host, and only a keyboard.
#include "tests/ui/onboarding/onboarding_window_fixture.h"

#include "platform/ports/keychain_port.h"
#include "ui/icons/lucide_icon.h"
#include "ui/permissions/permission_row_view.h"
#include "ui/support/focus_ring.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace koravo::test {
namespace {

using Kind = MicrophoneCheckResult::Kind;

class OnboardingPlainDesktopTest : public OnboardingWindowTest {
 protected:
  void TearDown() override {
    OnboardingWindowTest::TearDown();
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }
  // A guide opened anew on its first step, active; its top-level window.
  QWidget* reopenAtWelcome() {
    window.reset();
    store->remove(settings_keys::onboardingStep);
    makeWindow();
    open();
    QWidget* frame = window->window();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    return frame;
  }
  // The row of a kind the current page shows (a replaced row may linger hidden until it is deleted).
  PermissionRowView* shownRow(PermissionKind kind) {
    QWidget* page = content().currentPage();
    const QString name = QStringLiteral("permission.row.") + QString::fromUtf8(rawValue(kind).data());
    for (auto* row : page->findChildren<PermissionRowView*>(name)) {
      if (row->isVisibleTo(page)) return row;
    }
    return nullptr;
  }
  std::string detailOf(PermissionRowView* row) {
    return row != nullptr && row->detailLabel()->isVisibleTo(row) ? row->detailLabel()->text().toStdString() : "";
  }
  bool checkAnswered() {
    return pumpUntil([&] { return microphone.result().kind != Kind::checking && microphone.result().kind != Kind::unknown; });
  }
  // The page fades in; its picture is taken once it is there.
  void shoot(const std::string& name) {
    for (auto* fade : content().findChildren<QPropertyAnimation*>()) fade->setCurrentTime(fade->totalDuration());
    pump();
    screenshot(name);
  }
  // Another window takes the focus, then the guide is the active window again, as after using the settings.
  void comeBack() {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    pump();
  }
  // The large mark of the last step: a tick once all is set.
  std::optional<Icon> doneIcon() {
    auto* icon = content().findChild<LucideIcon*>("onboarding.doneIcon");
    if (icon == nullptr || !icon->isVisibleTo(&content())) return std::nullopt;
    return icon->icon();
  }
  void tabTo(QWidget* target) {
    QWidget* frame = window->window();
    for (int tabs = 0; tabs < 20 && frame->focusWidget() != target; ++tabs) QTest::keyClick(frame->focusWidget(), Qt::Key_Tab);
  }
};

struct Texts {
  DisplayLanguage language;
  const char* suffix;
};
const Texts kBothLanguages[] = {{DisplayLanguage::Japanese, "ja"}, {DisplayLanguage::English, "en"}};

// Readiness counts Avalon as ready without its key, and so the guide goes on; but every step a newcomer
// reads says that the key is still missing, and holds a way to its field.
TEST_F(OnboardingPlainDesktopTest, withAvalonChosenAndNoKeyEveryStepSaysTheKeyIsMissing) {
  struct Case {
    DisplayLanguage language;
    const char* name;
    std::string keyTitle, keyDetail, button, status, doneTitle, allSet, readyStatus;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "ja", "Avalon APIキー", "まだ保存されていません。\n保存するまで、話した言葉は文字になりません",
       "「入力」を開く", "次へ進めますが、このままでは話した言葉が文字になりません。\n上の欄を確認してください",
       "あとはAvalonのAPIキーだけです", "準備ができました", "音声入力の準備ができました"},
      {DisplayLanguage::English, "en", "Avalon API key", "Not saved yet.\nUntil it is, nothing you say becomes text",
       "Open “Input”", "You can continue, but what you say will not become text yet.\nSee the rows above",
       "Only the Avalon API key is left", "You're all set", "Ready for dictation"},
  };
  int opened = 0;
  permissions->openSpeechServiceSettings = [&opened] { ++opened; };
  settings->setSpeechProvider(SpeechProvider::avalon);
  settings->setLocaleIdentifier("ja-JP");
  makeReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    secrets->remove("speech.avalon");
    window.reset();
    store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{1}));
    makeWindow();
    open();
    ASSERT_TRUE(checkAnswered());
    pump();

    // Step 2: the key's row stands where the speech model's would, and the next button works as before.
    PermissionRowView* key = shownRow(PermissionKind::speechModel);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->titleLabel()->text().toStdString(), c.keyTitle);
    EXPECT_EQ(detailOf(key), c.keyDetail);
    EXPECT_EQ(key->row().ok, false);
    ASSERT_TRUE(key->button()->isVisibleTo(key));
    EXPECT_EQ(key->button()->text().toStdString(), c.button);
    EXPECT_EQ(text("onboarding.preparation.status"), c.status);
    EXPECT_TRUE(nextEnabled());
    shoot(std::string("2-preparation-avalon-without-key-") + c.name);
    key->button()->click();
    pump();
    EXPECT_EQ(opened, 1) << "the button leads to the key's field";
    opened = 0;

    // Step 3: the trial holds the same way.
    clickNext();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::trial);
    key = shownRow(PermissionKind::speechModel);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(detailOf(key), c.keyDetail);
    EXPECT_TRUE(key->button()->isVisibleTo(key));
    shoot(std::string("3-trial-avalon-without-key-") + c.name);

    // Step 5 does not say "all set".
    content().findChild<QPushButton*>("onboarding.skip")->click();
    pump();
    clickNext();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::completion);
    EXPECT_EQ(title(), c.doneTitle);
    EXPECT_EQ(doneIcon(), Icon::circleDashed) << "no done tick while the key is missing";
    key = shownRow(PermissionKind::speechModel);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(detailOf(key), c.keyDetail);
    shoot(std::string("5-completion-avalon-without-key-") + c.name);

    // The key saved in the settings: back in the guide, it is all set.
    secrets->write("sk-avalon-key", "speech.avalon");
    ASSERT_NO_FATAL_FAILURE(comeBack());
    EXPECT_EQ(title(), c.allSet);
    EXPECT_EQ(doneIcon(), Icon::circleCheck);
    EXPECT_EQ(shownRow(PermissionKind::speechModel), nullptr);
    shoot(std::string("5-completion-avalon-with-key-") + c.name);
    content().backButton()->click();
    pump();
    content().backButton()->click();
    pump();
    content().backButton()->click();
    pump();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::preparation);
    ASSERT_TRUE(checkAnswered());
    pump();
    EXPECT_EQ(shownRow(PermissionKind::speechModel), nullptr);
    EXPECT_EQ(text("onboarding.preparation.status"), c.readyStatus);
  }
}

// Linux lets every application record, so the microphone's mark comes from listening: it passes once the
// default input delivers sound, and otherwise names the input it tried and says what to do; samples of
// digital silence (a muted microphone, a null input) are no sound.
TEST_F(OnboardingPlainDesktopTest, theMicrophoneStepPassesOnlyOnceTheDefaultInputDeliversAudio) {
  struct Case {
    DisplayLanguage language;
    const char* name;
    std::vector<MicDevice> devices;
    std::optional<std::string> serverDefault;
    // The level of what the input delivers; none when nothing arrives.
    std::optional<float> level;
    std::optional<bool> ok;
    std::string detail;
    std::string status;
  };
  const std::vector<MicDevice> builtIn{{41, "built-in-mic", "Built-in Microphone"}};
  const std::string notHeardJa = "次へ進めますが、このままでは話した言葉が文字になりません。\n上の欄を確認してください";
  const std::string notHeardEn = "You can continue, but what you say will not become text yet.\nSee the rows above";
  const Case cases[] = {
      {DisplayLanguage::Japanese, "delivers-ja", builtIn, std::nullopt, 0.1F, true, "", "音声入力の準備ができました"},
      {DisplayLanguage::Japanese, "only-silence-ja", builtIn, std::nullopt, 0.0F, false,
       "「Built-in Microphone」からは無音しか届きません。\nマイクがミュートになっているか、別の入力が既定になっているかもしれません。\n"
       "デスクトップのサウンド設定で入力マイクを確認してください",
       notHeardJa},
      {DisplayLanguage::English, "only-silence-en", builtIn, std::nullopt, 0.0F, false,
       "Only silence comes from “Built-in Microphone”.\nThe microphone may be muted, or another input may be the "
       "default.\nCheck the input microphone in the desktop's sound settings",
       notHeardEn},
      {DisplayLanguage::Japanese, "silent-ja", builtIn, std::nullopt, std::nullopt, false,
       "「Built-in Microphone」から音が届きません。\nデスクトップのサウンド設定で入力マイクを確認してください", notHeardJa},
      {DisplayLanguage::English, "silent-en", builtIn, std::nullopt, std::nullopt, false,
       "No sound comes from “Built-in Microphone”.\nCheck the input microphone in the desktop's sound settings", notHeardEn},
      {DisplayLanguage::Japanese, "monitor-only-ja", {}, "Monitor of Null Output", std::nullopt, false,
       "既定の入力「Monitor of Null Output」はマイクではなく、声を録音できません。\nデスクトップのサウンド設定で入力にマイクを選んでください",
       notHeardJa},
      {DisplayLanguage::English, "monitor-only-en", {}, "Monitor of Null Output", std::nullopt, false,
       "The default input “Monitor of Null Output” is no microphone and records no voice.\nChoose a microphone as the "
       "input in the desktop's sound settings",
       notHeardEn},
  };
  makeReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    window.reset();
    FakeAudioHardware input;
    input.setDevices(c.devices);
    input.setDefaultInputDescription(c.serverDefault);
    if (c.level) {
      input.scriptNextEngine([level = *c.level](FakeAudioEngine& engine) {
        engine.setOnStart([&engine, level] { engine.feed(constantBuffer(engine.inputFormat(), 480, level)); });
      });
    }
    const bool heard = c.level.value_or(0.0F) > 0.0F;
    MicrophoneCheck listening(input, scheduler);
    window = std::make_unique<OnboardingWindow>(OnboardingWindow::Services{
        *settings, *preferences, *permissions, *store, listening, *secrets, [] { return std::string("なし"); }, [] {},
        [](const QWidget&) { return true; }, [] { return true; }});
    store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{1}));
    open();
    PermissionRowView* microphoneRow = shownRow(PermissionKind::microphone);
    ASSERT_NE(microphoneRow, nullptr);
    if (!c.devices.empty() && !heard) {
      // Listening: the row says it is checking.
      ASSERT_TRUE(pumpUntil([&] { return input.lastEngine() && input.lastEngine()->startCount() == 1; }));
      pump();
      EXPECT_EQ(microphoneRow->row().ok, std::nullopt);
      EXPECT_TRUE(microphoneRow->busyIndicator()->isVisibleTo(microphoneRow));
      scheduler.advance(MicrophoneCheck::kListenLimit);
    }
    ASSERT_TRUE(pumpUntil([&] { return listening.result().kind != Kind::checking; }));
    pump();
    EXPECT_EQ(microphoneRow->row().ok, c.ok);
    EXPECT_EQ(detailOf(microphoneRow), c.detail);
    EXPECT_FALSE(microphoneRow->busyIndicator()->isVisibleTo(microphoneRow));
    EXPECT_TRUE(nextEnabled()) << "the microphone's sound is no readiness of the steps";
    EXPECT_EQ(text("onboarding.preparation.status"), c.status) << "the status line does not call a silent microphone ready";
    shoot(std::string("2-preparation-microphone-") + c.name);
    window.reset();
  }
}

TEST_F(OnboardingPlainDesktopTest, theMicrophoneIsHeardAgainWhenTheStepIsShownOrTheInputChanges) {
  FakeAudioHardware input;
  MicrophoneCheck listening(input, scheduler);
  window = std::make_unique<OnboardingWindow>(OnboardingWindow::Services{
      *settings, *preferences, *permissions, *store, listening, *secrets, [] { return std::string("なし"); }, [] {},
      [this](const QWidget&) { return windowIsKey; }, [] { return true; }});
  makeReady();
  open();
  EXPECT_EQ(input.lastEngine(), nullptr) << "the welcome page does not open the microphone";
  clickNext();
  ASSERT_TRUE(pumpUntil([&] { return input.lastEngine() && input.lastEngine()->startCount() == 1; }));
  auto engine = input.lastEngine();
  scheduler.advance(MicrophoneCheck::kListenLimit);
  ASSERT_EQ(listening.result().kind, Kind::silent);

  // The user fixes the sound settings and comes back: the failed check is made again.
  ASSERT_NO_FATAL_FAILURE(comeBack());
  ASSERT_TRUE(pumpUntil([&] { return engine->startCount() == 2; }));
  engine->feed(constantBuffer(engine->inputFormat(), 480, 0.1F));
  ASSERT_TRUE(pumpUntil([&] { return listening.result().kind == Kind::delivering; }));

  // The step shown again.
  content().backButton()->click();
  pump();
  clickNext();
  ASSERT_TRUE(pumpUntil([&] { return engine->startCount() == 3; }));
  scheduler.advance(MicrophoneCheck::kListenLimit);
  ASSERT_EQ(listening.result().kind, Kind::silent);

  // Another default input: heard at once, without leaving the step.
  pumpUntil([&] { return !engine->isRunning(); });
  input.setDevices({{41, "built-in-mic", "Built-in Microphone"}, {42, "usb-headset", "USB Headset"}});
  input.setRoute(RouteIdentity{42, 52});
  engine->changeConfiguration();
  ASSERT_TRUE(pumpUntil([&] { return engine->startCount() == 4; }));
  engine->feed(constantBuffer(engine->inputFormat(), 480, 0.1F));
  ASSERT_TRUE(pumpUntil([&] { return listening.result().kind == Kind::delivering; }));
  EXPECT_EQ(listening.result().device, "USB Headset");

  // A dictation into another application while the step shows: the microphone is left to it, and heard
  // once the dictation is over.
  windowIsKey = false;
  ASSERT_TRUE(startRecording());
  engine->changeConfiguration();
  pumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(engine->startCount(), 4) << "the check opened the microphone during a dictation";
  feed(0.2F);
  hear("into the editor");
  ASSERT_TRUE(releaseAndFinish());
  ASSERT_TRUE(pumpUntil([&] { return engine->startCount() == 5; }));
  EXPECT_EQ(*field->value, "into the editor");
  window.reset();
}

// Without a tray host there is no icon to open anything from: the last step says how each is reached instead.
TEST_F(OnboardingPlainDesktopTest, theLastStepSaysHowTheSettingsHistoryAndGuideAreReached) {
  struct Case {
    DisplayLanguage language;
    bool tray;
    const char* name;
    std::string note;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, true, "tray-ja", "画面上のトレイにある波形アイコンから、設定・履歴・この案内を開けます。"},
      {DisplayLanguage::English, true, "tray-en", "The waveform icon in the tray opens the settings, the history and this guide."},
      {DisplayLanguage::Japanese, false, "no-tray-ja",
       "トレイがないため、波形アイコンは出ません。アプリをもう一度起動すると設定が開き、この案内は終えるまで起動のたびに開きます。"
       "履歴と、終えたあとのこの案内はトレイから開きます（例: trayerパッケージの trayer --edge bottom --widthtype request &）。"},
      {DisplayLanguage::English, false, "no-tray-en",
       "No tray is running, so there is no waveform icon. Starting the app again opens the settings, and this guide opens at "
       "each start until you finish it. History, and this guide once finished, open from a tray (for example, from the "
       "trayer package: trayer --edge bottom --widthtype request &)."},
  };
  makeReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    trayAvailable = c.tray;
    window.reset();
    makeWindow();
    store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
    open();
    content().findChild<QPushButton*>("onboarding.skip")->click();
    pump();
    clickNext();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::completion);
    EXPECT_EQ(text("onboarding.trayNote"), c.note);
    EXPECT_TRUE(content().findChild<QLabel*>("onboarding.trayNote")->isVisibleTo(&content()));
    shoot(std::string("5-completion-") + c.name);
  }
}

// Once closed, nothing on screen says how the guide comes back: "Set up later", perhaps reached by Tab without
// being seen, says so before it closes: from the tray's menu, or without a tray at the next start.
TEST_F(OnboardingPlainDesktopTest, setUpLaterSaysHowTheGuideComesBackBeforeItCloses) {
  struct Case {
    DisplayLanguage language;
    bool tray;
    const char* name;
    std::string notice, close, keep;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, false, "without-tray-ja",
       "閉じると、この案内は次にアプリを起動したときにまた開きます。トレイがないため、それまでは開けません。", "閉じる", "案内を続ける"},
      {DisplayLanguage::English, false, "without-tray-en",
       "Once closed, this guide opens again the next time the app starts. With no tray, it cannot be opened before.",
       "Close", "Keep the guide open"},
      {DisplayLanguage::Japanese, true, "with-tray-ja",
       "閉じても、この案内はトレイの波形アイコンのメニューにある「はじめに…」から開けます。次にアプリを起動したときにもまた開きます。",
       "閉じる", "案内を続ける"},
      {DisplayLanguage::English, true, "with-tray-en",
       "Once closed, this guide opens from “Getting started…” in the menu of the tray's waveform icon, and again the "
       "next time the app starts.",
       "Close", "Keep the guide open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    trayAvailable = c.tray;
    QWidget* frame = reopenAtWelcome();
    if (::testing::Test::HasFailure()) return;
    tabTo(content().laterButton());
    ASSERT_EQ(frame->focusWidget(), content().laterButton());
    QTest::keyClick(content().laterButton(), Qt::Key_Space);
    pump();
    ASSERT_NE(window->window(), nullptr) << "closed without a word";
    ASSERT_TRUE(content().laterNotice()->isVisibleTo(&content()));
    EXPECT_EQ(text("onboarding.later.text"), c.notice);
    EXPECT_EQ(content().closeNowButton()->text().toStdString(), c.close);
    EXPECT_EQ(content().keepOpenButton()->text().toStdString(), c.keep);
    EXPECT_FALSE(content().laterButton()->isVisibleTo(&content()));
    EXPECT_FALSE(content().nextButton()->isVisibleTo(&content()));
    EXPECT_EQ(frame->focusWidget(), content().keepOpenButton()) << "a second Space keeps the guide";
    EXPECT_TRUE(ringSurrounds(content().keepOpenButton()));
    shoot(std::string("1-welcome-set-up-later-") + c.name);

    // Return keeps it too, and the guide goes on as before.
    QTest::keyClick(frame->focusWidget(), Qt::Key_Return);
    pump();
    ASSERT_NE(window->window(), nullptr);
    EXPECT_FALSE(content().laterNotice()->isVisibleTo(&content()));
    EXPECT_EQ(frame->focusWidget(), content().nextButton());
    EXPECT_EQ(title(), localized("話すだけで、言葉が届く。")) << "Return pressed the main button under the notice";

    tabTo(content().laterButton());
    QTest::keyClick(content().laterButton(), Qt::Key_Space);
    pump();
    content().closeNowButton()->click();
    pump();
    EXPECT_EQ(window->window(), nullptr);
    EXPECT_FALSE(store->contains(settings_keys::onboardingCompleted)) << "it opens again at the next start";
  }
}

// When the button that held the focus goes with its row's need (the bus switched on, Avalon chosen), the
// focus goes to the step's main button, never to the language picker, where an arrow key changes the language.
TEST_F(OnboardingPlainDesktopTest, whenTheStepsButtonGoesTheFocusGoesToTheMainButton) {
  struct Case {
    const char* name;
    std::string locale;
    PermissionKind kind;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"allow", "en-US", PermissionKind::accessibility,
       [this] {
         platform.accessibility.trusted = false;
         platform.a11ySwitch.onTurnOn = [this] { platform.accessibility.trusted = true; };
       }},
      {"open-input", "ja-JP", PermissionKind::speechModel,
       [this] {
         secrets->write("sk-avalon-key", "speech.avalon");
         permissions->openSpeechServiceSettings = [this] {
           settings->setSpeechProvider(SpeechProvider::avalon);
           permissions->refresh(settings->localeIdentifier());
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    settings->setSpeechProvider(SpeechProvider::apple);
    settings->setLocaleIdentifier(c.locale);
    platform.accessibility.trusted = true;
    c.setUp();
    permissions->refresh(settings->localeIdentifier());
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModelSupported.has_value(); }));
    store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{1}));
    makeWindow();
    open();
    QWidget* frame = window->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    PermissionRowView* row = shownRow(c.kind);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->button()->isVisibleTo(row));
    tabTo(row->button());
    ASSERT_EQ(frame->focusWidget(), row->button());
    QTest::keyClick(row->button(), Qt::Key_Space);
    pump();
    ASSERT_TRUE(pumpUntil([&] { return shownRow(c.kind) == nullptr || !shownRow(c.kind)->button()->isVisibleTo(shownRow(c.kind)); }));
    pump();
    ASSERT_TRUE(nextEnabled());
    EXPECT_EQ(frame->focusWidget(), content().nextButton())
        << (frame->focusWidget() ? frame->focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(frame->focusWidget(), Qt::Key_Down);
    pump();
    EXPECT_EQ(settings->localeIdentifier(), c.locale) << "an arrow key changed the language";
    shoot(std::string("2-preparation-focus-after-") + c.name);
  }
}

TEST_F(OnboardingPlainDesktopTest, theRingOfTryItLaterShowsWhole) {
  makeReady();
  store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
  open();
  QWidget* frame = window->window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  auto* skip = content().findChild<QPushButton*>("onboarding.skip");
  ASSERT_NE(skip, nullptr);
  tabTo(skip);
  ASSERT_EQ(frame->focusWidget(), skip);
  EXPECT_TRUE(ringSurrounds(skip));
  shoot("3-trial-focus-on-try-it-later");
}

// Ctrl+Return and Shift+Return are other keys (a new line, a send key): only a plain Return or Enter
// presses the guide's main button.
TEST_F(OnboardingPlainDesktopTest, onlyAPlainReturnPressesTheMainButton) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool presses;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, true},          {Qt::Key_Enter, Qt::KeypadModifier, true},
      {Qt::Key_Return, Qt::ControlModifier, false},    {Qt::Key_Return, Qt::ShiftModifier, false},
      {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false}, {Qt::Key_Return, Qt::AltModifier, false},
  };
  // On the main button itself, which takes Return as a default button does, and on a choice of the page.
  for (const bool onTheButton : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers.toInt()
                                      << (onTheButton ? " on the main button" : " on a choice"));
      QWidget* frame = reopenAtWelcome();
      if (::testing::Test::HasFailure()) return;
      ASSERT_EQ(window->session()->progress().step, OnboardingStep::welcome);
      if (!onTheButton) tabTo(content().findChild<QWidget*>("onboarding.readsContext"));
      ASSERT_EQ(frame->focusWidget() == content().nextButton(), onTheButton);
      QTest::keyClick(frame->focusWidget(), c.key, c.modifiers);
      pump();
      EXPECT_EQ(window->session()->progress().step, c.presses ? OnboardingStep::preparation : OnboardingStep::welcome);
    }
  }
}

// Without a keyring service no key can be kept: each key card says so and names what to install, in the words the
// Input tab uses when a save fails that way; with a keyring it says that the key is kept there.
TEST_F(OnboardingPlainDesktopTest, withoutAKeyringTheKeyCardsSayTheKeyCannotBeKeptAndWhatToInstall) {
  struct Case {
    DisplayLanguage language;
    bool keyring;
    const char* name;
    std::string reason;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, false, "no-keyring-ja",
       "録音をAvalonで文字にするために使います。\nキーリングのサービス（Secret Service）が動いていないため、保存できませんでした。\n"
       "Debianではgnome-keyringパッケージが提供します。"},
      {DisplayLanguage::English, false, "no-keyring-en",
       "Used to turn recordings into text with Avalon.\nCould not save: no keyring service (Secret Service) is running.\nOn "
       "Debian, the gnome-keyring package provides one."},
      {DisplayLanguage::Japanese, true, "keyring-ja", "録音をAvalonで文字にするために使います。キーはキーリングに保存されます。"},
      {DisplayLanguage::English, true, "keyring-en", "Used to turn recordings into text with Avalon. The key is kept in the keyring."},
  };
  settings->setSpeechProvider(SpeechProvider::avalon);
  settings->setLocaleIdentifier("ja-JP");
  makeReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    const std::optional<std::int32_t> noService =
        c.keyring ? std::nullopt : std::optional<std::int32_t>(keychain_status::kNotAvailable);
    platform.secrets.failReads(std::nullopt);
    platform.secrets.failRemoves(noService);
    secrets->remove("speech.avalon");
    platform.secrets.failReads(noService);
    window.reset();
    store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{1}));
    makeWindow();
    open();
    ASSERT_TRUE(checkAnswered());
    pump();
    const auto expectReason = [&](const std::string& shot) {
      ASSERT_NE(shownRow(PermissionKind::speechModel), nullptr);
      EXPECT_TRUE(pageShows(c.reason)) << shot;
      EXPECT_EQ(pageShows("Secret Service"), !c.keyring) << shot;
      shoot(shot + c.name);
    };
    expectReason("2-preparation-avalon-key-");
    clickNext();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::trial);
    expectReason("3-trial-avalon-key-");
    content().findChild<QPushButton*>("onboarding.skip")->click();
    pump();
    clickNext();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::completion);
    expectReason("5-completion-avalon-key-");

    // A keyring service started meanwhile: back in the guide, the card says the key is kept there.
    if (!c.keyring) {
      platform.secrets.failReads(std::nullopt);
      ASSERT_NO_FATAL_FAILURE(comeBack());
      EXPECT_TRUE(pageShows(localized("録音をAvalonで文字にするために使います。キーはキーリングに保存されます。")));
    }
  }
  platform.secrets.failReads(std::nullopt);
  platform.secrets.failRemoves(std::nullopt);
}

// The preparation step counts the rows it shows: two with Avalon and its key saved (no speech model to set up),
// three otherwise; and the first step says where the chosen recognizer runs.
TEST_F(OnboardingPlainDesktopTest, theTextsFollowTheChosenRecognizer) {
  struct Case {
    DisplayLanguage language;
    SpeechProvider provider;
    bool keySaved;
    const char* name;
    std::size_t rows;
    std::string subtitle, status, recognition;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, SpeechProvider::apple, false, "on-device-ja", 3, "音を拾い、文字にして、入力するための3つの準備です。",
       "3つの準備がそろうと、次へ進めます", "音声認識は、このパソコンの中で行います。"},
      {DisplayLanguage::English, SpeechProvider::apple, false, "on-device-en", 3,
       "Three things to hear you, turn speech into text and type it.", "Once all three are ready, you can continue",
       "Speech recognition runs on this computer."},
      {DisplayLanguage::Japanese, SpeechProvider::avalon, true, "avalon-ja", 2, "音を拾い、文字にして、入力するための2つの準備です。",
       "2つの準備がそろうと、次へ進めます", "音声認識は、Avalon（Aqua Voice）のサーバーで行います。"},
      {DisplayLanguage::English, SpeechProvider::avalon, true, "avalon-en", 2,
       "Two things to hear you, turn speech into text and type it.", "Once both are ready, you can continue",
       "Speech recognition runs on the servers of Avalon (Aqua Voice)."},
      {DisplayLanguage::Japanese, SpeechProvider::avalon, false, "avalon-without-key-ja", 3,
       "音を拾い、文字にして、入力するための3つの準備です。", "3つの準備がそろうと、次へ進めます",
       "音声認識は、Avalon（Aqua Voice）のサーバーで行います。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    settings->setSpeechProvider(c.provider);
    settings->setLocaleIdentifier(c.provider == SpeechProvider::avalon ? "ja-JP" : "en-US");
    if (c.keySaved) {
      secrets->write("sk-avalon-key", "speech.avalon");
    } else {
      secrets->remove("speech.avalon");
    }
    // Not ready, so that the status line counts what is still to come.
    platform.accessibility.trusted = false;
    permissions->refresh(settings->localeIdentifier());
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModelSupported.has_value(); }));
    reopenAtWelcome();
    EXPECT_EQ(text("onboarding.recognitionPlace"), c.recognition);
    shoot(std::string("1-welcome-recognition-") + c.name);
    clickNext();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::preparation);
    pump();
    std::size_t shown = 0;
    for (auto* row : content().currentPage()->findChildren<PermissionRowView*>()) {
      if (row->isVisibleTo(content().currentPage())) ++shown;
    }
    EXPECT_EQ(shown, c.rows);
    EXPECT_EQ(text("onboarding.subtitle"), c.subtitle);
    EXPECT_EQ(text("onboarding.preparation.status"), c.status);
    shoot(std::string("2-preparation-count-") + c.name);
  }
}

}  // namespace
}  // namespace koravo::test
