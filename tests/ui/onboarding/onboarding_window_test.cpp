/*
 * Drives the first-run guide through its pages and checks what the user reads, what can be pressed
 * and what reaches the settings store. Tests open the fixture's window, often at a step first put
 * in the store, then act through the page's buttons and keys or change the fake platform
 * underneath it. Posted work must be pumped before a result is read: open and clickNext do so, a
 * direct click does not. The stored step counts from zero, so 1 is preparation, 2 trial, 3
 * connections and 4 completion. Words spoken on the trial page belong to the session, while with
 * another window in front they go to the fake application's field.
 */
#include "ui/onboarding/onboarding_window.h"

#include "KoravoCore/settings/settings_keys.h"
#include "app/onboarding/onboarding_guide.h"
#include "app/onboarding/onboarding_session.h"
#include "tests/app/dictation/dictation_fixture.h"
#include "tests/ui/onboarding/onboarding_window_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/scripted_http_server.h"
#include "ui/onboarding/onboarding_content.h"
#include "ui/permissions/permission_row_view.h"
#include "ui/support/focus_ring.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace koravo::test {
namespace {

// One pass through the five pages in order, each building on the state the one before it left, so
// a failure early on tends to bring later ones with it. Fixed texts are compared as the Japanese
// interface shows them.
TEST_F(OnboardingWindowTest, aNewUserWalksEveryPageToTheFinish) {
  open();
  // Welcome: the main button works whatever is ready.
  EXPECT_EQ(title(), "話すだけで、言葉が届く。");
  EXPECT_EQ(text("onboarding.subtitle"), "いつものアプリに、声で入力。まずはこのパソコンの準備をしましょう。");
  // The counter starts from one while the stored step starts from zero: this page reads 1 / 5, and
  // the next one is stored as 1.
  EXPECT_EQ(text("onboarding.counter"), "ステップ 1 / 5");
  EXPECT_EQ(content().nextButton()->text().toStdString(), "準備を始める");
  EXPECT_TRUE(nextEnabled());
  EXPECT_TRUE(content().laterButton()->isVisibleTo(&content()));
  EXPECT_FALSE(content().backButton()->isVisibleTo(&content()));
  EXPECT_TRUE(pageShows("押して話す。離すと入力。"));
  EXPECT_TRUE(pageShows("アプリ名と入力欄の最後の400字を、整形の参考にします。"));
  EXPECT_TRUE(pageShows("履歴で聞き直せます。文字の履歴は1,000件まで残ります。"));
  // The key cap: the held key's name large, the whole shortcut by the keyboard's names under it.
  const auto welcome = pageTexts();
  // Whole labels are compared here because pageShows looks for fragments: "Alt" would also be
  // found inside "右Alt", and a missing key cap would go unnoticed.
  EXPECT_NE(std::find(welcome.begin(), welcome.end(), "Alt"), welcome.end());
  EXPECT_NE(std::find(welcome.begin(), welcome.end(), "右Alt"), welcome.end());
  EXPECT_EQ(text("onboarding.outbound"), "なし");
  EXPECT_EQ(content().stepMarker(OnboardingStep::welcome), "1");
  EXPECT_EQ(content().stepAccessibleValue(OnboardingStep::welcome), "現在のステップ");
  screenshot("1-welcome");

  // Preparation: the next button waits for microphone, accessibility, the model and the controller.
  clickNext();
  // The step is stored on arrival at a page, not on leaving it, so a guide closed here can come
  // back to the preparation.
  EXPECT_EQ(storedStep(), 1);
  EXPECT_EQ(title(), "音声入力の準備");
  EXPECT_TRUE(content().stepChecked(OnboardingStep::welcome));
  EXPECT_FALSE(nextEnabled());
  EXPECT_EQ(text("onboarding.preparation.status"), "3つの準備がそろうと、次へ進めます");
  const auto rows = content().currentPage()->findChildren<PermissionRowView*>();
  EXPECT_EQ(rows.size(), 3U);
  EXPECT_TRUE(pageShows("ほかのアプリへ文字を入力するために使います。許可して、この画面に戻ってください。"));
  // QAbstractButton::click does nothing on a disabled button, so the page and the stored 1 both
  // stay as they were.
  clickNext();
  EXPECT_EQ(storedStep(), 1) << "a refused advance stores the step it stays on";
  // The page is already open when the checks pass, so the status line and the button have to
  // follow the change without the page being left and entered again.
  makeReady();
  pump();
  EXPECT_EQ(text("onboarding.preparation.status"), "音声入力の準備ができました");
  EXPECT_TRUE(nextEnabled());
  screenshot("2-preparation");

  // Trial: the spoken words come to the page, not into the front application.
  clickNext();
  EXPECT_EQ(storedStep(), 2);
  EXPECT_EQ(title(), "最初のひとことを、話してみましょう");
  EXPECT_EQ(text("onboarding.trial.result"), "好きなひとことでも大丈夫です");
  EXPECT_EQ(text("onboarding.trial.status"), "ここに、話した言葉が入ります");
  EXPECT_TRUE(pageShows("例えば：It is a lovely day today."));
  EXPECT_TRUE(pageShows("右Altを押したまま、話してください"));
  EXPECT_FALSE(nextEnabled());
  // The pointer is kept through the whole trial: the same button is enabled before recording,
  // disabled during it and hidden after a success.
  auto* skip = content().findChild<QPushButton*>("onboarding.skip");
  ASSERT_NE(skip, nullptr);
  EXPECT_TRUE(skip->isEnabled());
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  // The false marks the words as not final. The page shows them at once, but they do not count as
  // a finished trial, so the next button stays disabled.
  hear("hello there", false);
  pump();
  EXPECT_EQ(text("onboarding.trial.status"), "聞き取り中。キーを離すと入力します");
  EXPECT_EQ(text("onboarding.trial.result"), "hello there") << "the partial text shows while recording";
  EXPECT_FALSE(nextEnabled());
  EXPECT_FALSE(content().backButton()->isEnabled());
  EXPECT_FALSE(skip->isEnabled());
  content().backButton()->click();
  EXPECT_EQ(window->session()->progress().step, OnboardingStep::trial) << "ignored while recording";
  // Without the second argument the words are final and replace the partial text; releasing the
  // key then ends the trial with them.
  hear("hello there friend");
  ASSERT_TRUE(releaseAndFinish());
  pump();
  EXPECT_EQ(text("onboarding.trial.result"), "hello there friend");
  EXPECT_EQ(text("onboarding.trial.status"), "声が文字になりました");
  // The field stands for the input of the application in front. Together with the empty history it
  // shows that a trial leaves no trace outside the guide.
  EXPECT_TRUE(field->value->empty()) << "nothing reached the front application";
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(nextEnabled());
  EXPECT_FALSE(skip->isVisibleTo(&content())) << "no skip after a successful trial";
  screenshot("3-trial");

  clickNext();
  EXPECT_EQ(storedStep(), 3);
  EXPECT_EQ(title(), "選んだ文章を、声で編集。");
  EXPECT_TRUE(pageShows("文章の書き換え"));
  EXPECT_TRUE(pageShows("言語モデル"));
  screenshot("4-connections");

  clickNext();
  EXPECT_EQ(storedStep(), 4);
  EXPECT_EQ(title(), "準備ができました");
  EXPECT_EQ(content().nextButton()->text().toStdString(), "使い始める");
  EXPECT_TRUE(pageShows("右Altを長押し"));
  EXPECT_EQ(text("onboarding.handsFree"), "右Alt ×2でハンズフリー。直前の入力は「undo that」と話して戻せます。");
  // Completion itself is left out: it is the current step here, and only the four behind it carry
  // a check mark.
  for (OnboardingStep step : {OnboardingStep::welcome, OnboardingStep::preparation, OnboardingStep::trial,
                              OnboardingStep::connections}) {
    EXPECT_TRUE(content().stepChecked(step)) << rawValue(step);
  }
  screenshot("5-completion");

  clickNext();
  EXPECT_TRUE(store->boolValue(settings_keys::onboardingCompleted));
  // Finishing swaps one key for the other: the completed flag is set and the step is removed, so
  // no step is left to resume at.
  EXPECT_EQ(storedStep(), std::nullopt);
  pump();
  EXPECT_EQ(window->window(), nullptr) << "the window closed";
  EXPECT_FALSE(controller->onboardingCapture) << "presses are ordinary dictations again";
}

// The guide by keyboard: each step starts with the focus on its main button, Return presses that button
// wherever the focus is, and the button that holds the focus has a ring around it, also the flat ones.
TEST_F(OnboardingWindowTest, theGuideWorksByKeyboardWithTheFocusInSight) {
  open();
  QWidget* frame = window->window();
  // Focus and the ring around it depend on the window being active, which the window system grants
  // some time after show; without the wait the checks below could run too early.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QPushButton* next = content().nextButton();
  QPushButton* later = content().laterButton();
  EXPECT_EQ(frame->focusWidget(), next) << "not 「あとで設定する」, which closes the guide";
  EXPECT_TRUE(ringSurrounds(next));
  screenshot("1-welcome-focus-on-the-main-button");

  // Ten tabs are the limit, so a tab order that never reaches the button fails at the assertion
  // below and does not loop for ever.
  for (int tabs = 0; tabs < 10 && frame->focusWidget() != later; ++tabs) QTest::keyClick(frame->focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(frame->focusWidget(), later);
  EXPECT_TRUE(ringSurrounds(later)) << "the flat button shows its focus too";
  screenshot("1-welcome-focus-on-set-up-later");

  // Return presses the main button even there; only Space presses the button in focus.
  QTest::keyClick(later, Qt::Key_Return);
  pump();
  ASSERT_NE(window->window(), nullptr) << "Return closed the guide";
  EXPECT_EQ(title(), "音声入力の準備");
  // Not ready yet: the main button is disabled, and no other button holds the focus in its place.
  EXPECT_FALSE(nextEnabled());
  // QAbstractButton is the base of push buttons and check boxes alike, so this rules out both as
  // holders of the focus. What holds it must still accept keys, since Return is sent to it next.
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(frame->focusWidget())) << frame->focusWidget()->objectName().toStdString();
  EXPECT_FALSE(content().focusRing()->frame()->isVisible());
  QTest::keyClick(frame->focusWidget(), Qt::Key_Return);
  pump();
  EXPECT_EQ(title(), "音声入力の準備") << "a disabled main button is not pressed";
  makeReady();
  pump();
  EXPECT_EQ(frame->focusWidget(), next) << "the main button takes the focus once it is enabled";
  // Qt gives the keypad's Enter its own key code, apart from Key_Return, so it needs its own
  // check.
  QTest::keyClick(frame->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  pump();
  EXPECT_EQ(title(), "最初のひとことを、話してみましょう");
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(frame->focusWidget())) << "the trial's main button waits for the trial";

  // Space on a button in sight presses it: "Set up later" on the first step says how the guide comes back, and
  // its close button closes it.
  content().backButton()->click();
  // Back goes one page at a time, here from the trial to the preparation, and the queue is run
  // before the second click so that it acts on the page then shown.
  pump();
  content().backButton()->click();
  pump();
  ASSERT_EQ(title(), "話すだけで、言葉が届く。");
  EXPECT_EQ(frame->focusWidget(), next);
  for (int tabs = 0; tabs < 10 && frame->focusWidget() != later; ++tabs) QTest::keyClick(frame->focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(ringSurrounds(later));
  QTest::keyClick(later, Qt::Key_Space);
  pump();
  // The first press only brings up the notice inside the guide; the window stays until the
  // notice's own button is clicked.
  ASSERT_TRUE(content().laterNotice()->isVisibleTo(&content()));
  content().closeNowButton()->click();
  pump();
  EXPECT_EQ(window->window(), nullptr);
}

// Tab stops only at controls, which show that they hold the focus: never at something that hides it.
TEST_F(OnboardingWindowTest, everyTabStopIsAControlInSight) {
  open();
  QWidget* frame = window->window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  // Collects the widgets Tab visits from the current focus until it comes round again, without the
  // starting one. On the welcome page that is main button, two check boxes, later button, main
  // button: three stops. Twenty tabs are the limit if the focus never returns.
  const auto tabCycle = [&] {
    std::vector<QWidget*> stops;
    QWidget* start = frame->focusWidget();
    for (int tabs = 0; tabs < 20; ++tabs) {
      QTest::keyClick(frame->focusWidget(), Qt::Key_Tab);
      if (frame->focusWidget() == start) break;
      stops.push_back(frame->focusWidget());
    }
    return stops;
  };
  // A combo box is no QAbstractButton, so it is allowed by name. The failure message gives class
  // and object name, as a stray stop is often a plain container.
  const auto expectControls = [](const std::vector<QWidget*>& stops) {
    for (QWidget* stop : stops) {
      EXPECT_TRUE(qobject_cast<QAbstractButton*>(stop) != nullptr || qobject_cast<QComboBox*>(stop) != nullptr)
          << stop->metaObject()->className() << " " << stop->objectName().toStdString();
    }
  };
  ASSERT_EQ(frame->focusWidget(), content().nextButton());
  QTest::keyClick(frame->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(frame->focusWidget(), content().findChild<QCheckBox*>("onboarding.readsContext"))
      << "the first Tab after the main button reaches the first choice";
  screenshot("1-welcome-tab-after-the-main-button");
  // Qt takes Tab with Shift as a step backwards, which puts the focus on the main button again.
  // Started from the check box, the cycle would list the main button in place of that first
  // choice.
  QTest::keyClick(frame->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  const auto welcome = tabCycle();
  EXPECT_EQ(welcome.size(), 3u) << "two choices and 「あとで設定する」";
  expectControls(welcome);

  clickNext();
  makeReady();
  pump();
  // The cycle must begin at the main button, which takes the focus by itself once makeReady has
  // enabled it.
  ASSERT_EQ(frame->focusWidget(), content().nextButton());
  expectControls(tabCycle());
}

// The choices have no save step: each click or selection is in the settings as soon as the queue
// has run, while the guide is still open.
TEST_F(OnboardingWindowTest, thePagesControlsWriteTheSettingsDirectly) {
  open();
  auto* readsContext = content().findChild<QCheckBox*>("onboarding.readsContext");
  auto* keepsAudio = content().findChild<QCheckBox*>("onboarding.keepsAudio");
  ASSERT_TRUE(readsContext && keepsAudio);
  EXPECT_TRUE(readsContext->isChecked());
  EXPECT_EQ(keepsAudio->text().toStdString(), "音声を7日間残す");
  readsContext->click();
  keepsAudio->click();
  pump();
  EXPECT_FALSE(settings->useScreenContext());
  EXPECT_FALSE(settings->keepHistoryAudio());
  // Read from the store under its raw key as well, so the choice is known to be written there and
  // not merely held by the settings object.
  EXPECT_FALSE(store->boolValue("useScreenContext"));

  clickNext();
  auto* language = content().findChild<QComboBox*>("onboarding.language");
  ASSERT_NE(language, nullptr);
  // Each entry carries the locale identifier as its data and a translated name as its text; the
  // identifier is what ends up in the settings.
  EXPECT_EQ(language->currentData().toString().toStdString(), "en-US");
  ASSERT_EQ(language->count(), 2);
  EXPECT_EQ(language->itemText(0).toStdString(), "日本語");
  EXPECT_EQ(language->itemText(1).toStdString(), "英語") << "named as the settings name it";
  // Setting the index from code emits currentIndexChanged but not activated, which Qt keeps for a
  // choice made by the user.
  language->setCurrentIndex(0);
  pump();
  EXPECT_EQ(settings->localeIdentifier(), "ja-JP");
  EXPECT_EQ(permissions->snapshot().speechModelLocale, "ja-JP") << "the status follows the new language";
  EXPECT_EQ(language->currentData().toString().toStdString(), "ja-JP");
}

// The lines a word-wrapped label shows at its width.
std::vector<QString> shownLines(const QLabel& label) {
  std::vector<QString> lines;
  // A QTextLayout lays out a single paragraph, so hard line breaks are split off first and each
  // piece is wrapped by itself.
  for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, label.font());
    // A QTextOption made from an alignment wraps at word boundaries, as a word-wrapped label does.
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width decides how much text the line takes, so it must be set before start and length
      // are read and before createLine goes on from its end. The contents rectangle leaves out the
      // label's frame and margins.
      line.setLineWidth(label.contentsRect().width());
      lines.push_back(paragraph.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
  }
  return lines;
}

// Japanese text may break between almost any two characters, so a narrow label can easily push a
// last one onto its own line.
TEST_F(OnboardingWindowTest, theSidebarNoteLeavesNoCharacterOnALineOfItsOwn) {
  open();
  auto* note = content().findChild<QLabel*>("onboarding.sidebar.note");
  ASSERT_NE(note, nullptr);
  const auto lines = shownLines(*note);
  // The lines are joined again to see that none of the text was lost. Hard line breaks are dropped
  // by shownLines, so the result is the same whether the label breaks by itself or by a newline.
  QString whole;
  for (const QString& line : lines) {
    // More than two, so that a character followed by a punctuation mark does not pass as a line
    // either.
    EXPECT_GT(line.size(), 2) << line.toStdString();
    whole += line;
  }
  EXPECT_EQ(whole.toStdString(), "設定は、あとから変更できます");
  // A label wide enough for the whole sentence is fine too; only a wrapped one has to break after
  // the comma, giving a first line of four characters.
  if (lines.size() > 1) {
    EXPECT_EQ(lines.front().toStdString(), "設定は、") << "broken after its comma";
  }
}

// Page 2 before anything is ready: the rows' explanations, each beside its button, wrap without leaving a
// character alone on a line.
TEST_F(OnboardingWindowTest, thePreparationRowsLeaveNoCharacterOnALineOfItsOwn) {
  struct Case {
    const char* name;
    const char* locale;
    bool trusted;
    std::string button;  // of the row whose explanation is longest
  };
  const Case cases[] = {
      // Accessibility off: its row explains the button beside it.
      {"2-preparation-not-ready", "en-US", false, "許可する"},
      // No recognizer for Japanese here: the speech row explains the way to Avalon beside its button.
      {"2-preparation-no-japanese-recognition", "ja-JP", true, "「入力」を開く"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old window goes first, so that no open guide reacts to the language and the permission
    // being changed for the next case.
    window.reset();
    settings->setLocaleIdentifier(c.locale);
    platform.accessibility.trusted = c.trusted;
    permissions->refresh(settings->localeIdentifier());
    // Whether the language is supported is answered later, not by refresh itself: the optional
    // stays empty until then, and rows built too early would show another state.
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModelSupported.has_value(); }));
    // Without a stored step the guide opens on the welcome page, so the one clickNext below leads
    // to the preparation.
    store->remove(settings_keys::onboardingStep);
    makeWindow();
    open();
    clickNext();
    ASSERT_EQ(title(), "音声入力の準備");
    // The page fades in; the picture is taken once it is there.
    pumpUntil([&] { return content().currentPage()->parentWidget()->graphicsEffect() == nullptr; });
    std::vector<PermissionRowView*> rows;
    for (auto* row : content().currentPage()->findChildren<PermissionRowView*>()) {
      // findChildren also returns hidden widgets, so the rows are filtered by what the page would
      // show.
      if (row->isVisibleTo(content().currentPage())) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3U);
    bool buttonShown = false;
    for (PermissionRowView* row : rows) {
      // One match in any row is enough and is kept over the rest of the loop. It proves that the
      // intended long explanation was on the page when its lines were measured.
      buttonShown = buttonShown || (row->button()->isVisibleTo(row) && row->button()->text().toStdString() == c.button);
      for (QLabel* label : row->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisibleTo(row)) continue;
        for (const QString& line : shownLines(*label)) {
          // A line wrapped at a space can keep that space at its end; trimming stops it from
          // counting as a character.
          EXPECT_GT(line.trimmed().size(), 2) << row->objectName().toStdString() << ": " << label->text().toStdString();
        }
      }
    }
    EXPECT_TRUE(buttonShown) << c.button;
    screenshot(c.name);
  }
}

// The stored number is a wish, checked against the present state: the guide opens at the furthest
// step that still holds.
TEST_F(OnboardingWindowTest, anUnfinishedGuideResumesAtItsStoredStep) {
  struct Case {
    std::int64_t stored;
    bool ready;
    OnboardingStep shown;
    std::int64_t storedAfter;
  };
  // Steps 3 and 4 lie behind the trial, whose success is not stored, so a ready guide falls back
  // to the trial and leaves the number alone. If not ready, it falls back to the preparation and 3
  // is rewritten as 1. Numbers outside 0 to 4, here 7 and -1, open the welcome page and stay as
  // they are.
  const Case cases[] = {
      {3, true, OnboardingStep::trial, 3},
      {4, true, OnboardingStep::trial, 4},
      {3, false, OnboardingStep::preparation, 1},
      {1, false, OnboardingStep::preparation, 1},
      {7, true, OnboardingStep::welcome, 7},
      {-1, true, OnboardingStep::welcome, -1},
  };
  makeReady();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    store->set(settings_keys::onboardingStep, DefaultsValue(c.stored));
    // Only the accessibility permission is switched between cases; the rest stays ready from the
    // one makeReady above.
    platform.accessibility.trusted = c.ready;
    permissions->refresh(settings->localeIdentifier());
    pump();
    open();
    EXPECT_EQ(window->session()->progress(), (OnboardingProgress{c.shown, false, false}));
    EXPECT_EQ(storedStep(), c.storedAfter);
    // Closing ends the session. Were the window left open, the next open would only raise it and
    // never read the new stored step.
    window->close();
    pump();
  }
}

TEST_F(OnboardingWindowTest, onlyTheTrialPageTakesPressesAndOnlyWhileTheWindowIsKey) {
  makeReady();
  store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{1}));
  open();
  ASSERT_EQ(window->session()->progress().step, OnboardingStep::preparation);
  pressAndHold();
  pump();
  EXPECT_EQ(controller->state(), State::idle) << "a press on the preparation page is dropped";
  // The key has to come up before the next dictation, which begins with a press of its own.
  liftKey();

  // Another window in front: the press dictates into the front application as always.
  windowIsKey = false;
  // The window learns whether it is in front through the fixture's callback on windowIsKey, so
  // changing the flag is enough to redirect the press.
  ASSERT_TRUE(dictate("into the editor"));
  EXPECT_EQ(*field->value, "into the editor");
  windowIsKey = true;

  // Calling show again only raises it: the step and text stay.
  clickNext();
  ASSERT_TRUE(dictate("words"));
  const std::string trial = window->session()->trial();
  open();
  EXPECT_EQ(window->session()->trial(), trial);
  EXPECT_EQ(window->session()->progress().step, OnboardingStep::trial);
}

TEST_F(OnboardingWindowTest, theNextButtonFollowsThePreparationChecksAtOnce) {
  open();
  clickNext();
  ASSERT_EQ(window->session()->progress().step, OnboardingStep::preparation);
  ASSERT_FALSE(nextEnabled());
  ASSERT_FALSE(controller->isReady());
  // Virtual time is noted here and compared at the end, to prove that the button was enabled by
  // the change itself and not by a timer that happened to fire.
  const TimePoint before = scheduler.now();

  // The three checks turn green; no timer runs, so no pass of the readiness loop starts dictation.
  permissions->refresh(settings->localeIdentifier());
  ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModel.has_value(); }));
  pump();
  EXPECT_EQ(text("onboarding.preparation.status"), "音声入力の準備ができました");
  EXPECT_TRUE(controller->isReady());
  EXPECT_TRUE(nextEnabled());
  EXPECT_EQ(scheduler.now(), before);
  // The page's fade-in is taken to its end, as the user sees the page a moment later.
  for (auto* fade : content().findChildren<QPropertyAnimation*>()) fade->setCurrentTime(fade->totalDuration());
  pump();
  screenshot("2-preparation-checks-green");
  clickNext();
  EXPECT_EQ(window->session()->progress().step, OnboardingStep::trial);
}

// Both ways back are covered: a permission withdrawn two pages later, and a language changed
// during the trial.
TEST_F(OnboardingWindowTest, losingReadinessOrChangingTheLanguageGoesBackToThePreparation) {
  makeReady();
  store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
  open();
  ASSERT_TRUE(dictate("fine"));
  ASSERT_TRUE(window->session()->progress().trialSucceeded);
  clickNext();
  ASSERT_EQ(window->session()->progress().step, OnboardingStep::connections);

  platform.accessibility.trusted = false;
  permissions->refresh(settings->localeIdentifier());
  pump();
  // The success of the trial is lost along with the step, so the user has to try again after the
  // preparation is restored.
  EXPECT_EQ(window->session()->progress(), (OnboardingProgress{OnboardingStep::preparation, false, false}));
  EXPECT_EQ(storedStep(), 1);
  EXPECT_FALSE(nextEnabled());

  platform.accessibility.trusted = true;
  permissions->refresh(settings->localeIdentifier());
  pump();
  clickNext();
  ASSERT_EQ(window->session()->progress().step, OnboardingStep::trial);
  // The language picker on the preparation page writes the setting; on the trial page a change (from
  // anywhere) rewinds and refreshes the status for the new language.
  settings->setLocaleIdentifier("ja-JP");
  pump();
  EXPECT_EQ(window->session()->progress().step, OnboardingStep::preparation);
  EXPECT_EQ(permissions->snapshot().speechModelLocale, "ja-JP");
  // The fragment spans a hard line break, so it is found only if both sentences stand in the same
  // label, broken at that place.
  EXPECT_TRUE(pageShows("この言語の音声認識に対応していません。\n聞き取る言語を変更してください"));
  EXPECT_FALSE(nextEnabled()) << "no on-device model for Japanese here";
  screenshot("2-preparation-unsupported-language");
}

TEST_F(OnboardingWindowTest, closingDuringATrialDiscardsTheRecording) {
  makeReady();
  store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
  open();
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  // Final words are delivered before the close, so there is real text that could wrongly reach the
  // field or the history.
  hear("never kept");
  window->close();
  pump();
  // What follows checks that things did not happen, which means little until the controller has
  // come to rest.
  ASSERT_TRUE(settle());
  EXPECT_TRUE(controller->trialWasCancelled || !controller->activeTrial);
  EXPECT_TRUE(field->value->empty());
  EXPECT_TRUE(entries().empty());
  EXPECT_FALSE(controller->onboardingCapture);
  EXPECT_EQ(storedStep(), 2) << "closing writes neither key";
  EXPECT_FALSE(store->contains(settings_keys::onboardingCompleted));

  // Reopened: a new session on the trial page with no text.
  open();
  // The page comes from the stored 2, everything else from a new session; the discarded words must
  // not reappear.
  EXPECT_EQ(window->session()->progress(), (OnboardingProgress{OnboardingStep::trial, false, false}));
  EXPECT_EQ(window->session()->trial(), "");
}

// A skip lets the user go on without counting as a success, and the finish has its own check of
// readiness.
TEST_F(OnboardingWindowTest, aSkippedTrialIsMarkedAndAFinishThatIsNotReadyWritesNothing) {
  makeReady();
  store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
  open();
  content().findChild<QPushButton*>("onboarding.skip")->click();
  pump();
  // The last value of the progress records the skip and the one before it the success, which stays
  // false.
  EXPECT_EQ(window->session()->progress(), (OnboardingProgress{OnboardingStep::connections, false, true}));
  EXPECT_EQ(content().stepMarker(OnboardingStep::trial), "−");
  EXPECT_EQ(content().stepAccessibleValue(OnboardingStep::trial), "あとで試す");
  clickNext();
  ASSERT_EQ(window->session()->progress().step, OnboardingStep::completion);
  // Readiness is taken away on the very last page, after every earlier check has passed.
  controller->stop();
  pump();
  EXPECT_FALSE(nextEnabled());
  // The guide is called directly because a click on the disabled button would never reach it; this
  // shows that the guide refuses by itself. Neither finishing write happens: no completed flag,
  // and the step stays 4.
  window->guide()->next();
  EXPECT_FALSE(store->contains(settings_keys::onboardingCompleted));
  EXPECT_EQ(storedStep(), 4);
  EXPECT_NE(window->window(), nullptr);
}

// The trial's error line after an upload that could not reach Avalon: the voice was heard, so the
// advice under it is only to try again, not to check the microphone; a trial that heard no voice keeps it.
TEST_F(OnboardingWindowTest, aTrialWhoseUploadFailedSaysSoAndLeavesTheMicrophoneAlone) {
  ScriptedHttpServer nobody;
  // Window and controller are taken down before the endpoint changes, window first because it was
  // opened on that controller. makeController then builds one that uses the new address.
  window.reset();
  controller.reset();
  avalonEndpoint = nobody.endpoint();
  // The address is read while the server still listens; after closing, nothing answers there and
  // every upload fails to connect.
  nobody.close();
  makeController();
  settings->setSpeechProvider(SpeechProvider::avalon);
  settings->setLocaleIdentifier("ja-JP");
  secrets->write("sk-secret-key", "speech.avalon");
  makeReady();
  struct Case {
    DisplayLanguage language;
    const char* name;
    // The loudness of the recorded sound: 0.3 counts as a voice and leads to the failed upload,
    // while 0.0 is silence and ends in the microphone message, though the server is just as
    // unreachable.
    float level;
    std::string error;
    std::string hint;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "trial-upload-unreachable-ja", 0.3F, "Avalonに接続できず、音声を送れませんでした",
       "もう一度右Altを押して試してください。"},
      {DisplayLanguage::English, "trial-upload-unreachable-en", 0.3F, "Could not reach Avalon; the audio was not sent",
       "Press Right Alt again to try."},
      {DisplayLanguage::Japanese, "trial-no-voice-ja", 0.0F, "マイクに声が届いていません",
       "もう一度右Altを押して試してください。声が届かないときは、デスクトップのサウンド設定で入力マイクを確認してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The language is set before the new window is built, so that the whole guide is made in it.
    setCurrentDisplayLanguage(c.language);
    window.reset();
    store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{2}));
    makeWindow();
    open();
    ASSERT_EQ(window->session()->progress().step, OnboardingStep::trial);
    ASSERT_TRUE(startRecording());
    record(300ms, c.level);
    release();
    ASSERT_TRUE(settle());
    pump();
    EXPECT_EQ(text("onboarding.trial.error"), c.error);
    EXPECT_EQ(text("onboarding.trial.hint"), c.hint);
    EXPECT_TRUE(history->entries().empty()) << "a trial writes no history";
    screenshot(c.name);
  }
  // The display language is shared by the whole process, and the other tests here compare Japanese
  // texts.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

}  // namespace
}  // namespace koravo::test
