/*
 * Checks how a HUD status becomes what the capsule shows, in two steps: hudPresentation turns a
 * status into an HUDPresentation, and HUDView lays that out as icon, mode label, bars and text. A
 * table covers both steps for the modes and outcomes, and the last two tests send failure texts
 * down the same path and measure the line against HUDView::kFailureTextWidth. The tests share the
 * current display language, which the fixture sets to Japanese. A test that switches it does so
 * before building its texts and puts Japanese back at the end.
 */
#include "ui/hud/recording_hud.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/speech/avalon_request.h"
#include "app/dictation/upload_failure_text.h"
#include "app/insertion/paste_result.h"
#include "app/speech/avalon_transcription.h"
#include "ui/hud/waveform_bars.h"
#include "ui/icons/lucide_icon.h"

#include "tests/support/screenshot.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Trailing = HUDPresentation::Trailing;
using Kind = HUDOutcome::Kind;

// One row of the table: a status and what both the presentation and the view must make of it. The
// name goes into the failure trace as well, so it has to be unique or one screenshot would replace
// another.
struct Expected {
  const char* name;  // also the screenshot's file name
  HUDStatus status;
  Icon icon;
  // True only for finalizing in dictation and edit; finalizing a search keeps its icon at full
  // strength beside the mode label.
  bool dimmedIcon;
  // Empty for modes told apart by their icon alone. Apps and links share the externalLink icon, so
  // there the label is what separates them.
  std::optional<std::string> modeLabel;
  Trailing trailing;
  std::string text;  // what the text label shows, when one is visible
  // Compared with editHighlight; set for edit while listening and finalizing, and for thinking.
  bool highlight;
};

// Gives each test Japanese as its starting language, whatever an earlier test left behind.
class RecordingHUDViews : public testing::Test {
 protected:
  void SetUp() override { setCurrentDisplayLanguage(DisplayLanguage::Japanese); }
};

// Runs each row through the presentation first and the widget second, so a failure tells whether
// the mapping or the drawing is wrong.
TEST_F(RecordingHUDViews, everyModeAndOutcomeShowsItsIconTextAndMeter) {
  const Expected cases[] = {
      {"preparing-dictation", HUDStatus::preparing(HUDMode::dictation), Icon::mic, false, {}, Trailing::text,
       "マイクを準備しています", false},
      {"listening-dictation", HUDStatus::listening(HUDMode::dictation), Icon::mic, false, {}, Trailing::bars, "", false},
      {"listening-edit", HUDStatus::listening(HUDMode::edit), Icon::textCursorInput, false, {}, Trailing::bars, "", true},
      {"listening-apps", HUDStatus::listening(HUDMode::apps), Icon::externalLink, false, "アプリ操作", Trailing::bars, "",
       false},
      {"listening-links", HUDStatus::listening(HUDMode::links), Icon::externalLink, false, "リンク呼び出し",
       Trailing::bars, "", false},
      {"listening-search", HUDStatus::listening(HUDMode::search), Icon::search, false, "検索", Trailing::bars, "", false},
      {"no-voice-dictation", HUDStatus::noVoice(HUDMode::dictation), Icon::mic, false, {}, Trailing::dimmedBars, "",
       false},
      {"finalizing-dictation", HUDStatus::finalizing(HUDMode::dictation), Icon::mic, true, {}, Trailing::flatBars, "",
       false},
      {"finalizing-edit", HUDStatus::finalizing(HUDMode::edit), Icon::textCursorInput, true, {}, Trailing::flatBars, "",
       true},
      {"finalizing-search", HUDStatus::finalizing(HUDMode::search), Icon::search, false, "検索", Trailing::flatBars, "",
       false},
      {"thinking", HUDStatus::thinking(), Icon::sparkles, false, {}, Trailing::rewriting, "書き換えています", true},
      {"done-inserted", HUDStatus::done(HUDOutcome::of(Kind::inserted)), Icon::check, false, {}, Trailing::none, "",
       false},
      {"done-opened", HUDStatus::done(HUDOutcome::of(Kind::opened)), Icon::externalLink, false, {}, Trailing::none, "",
       false},
      {"done-sent", HUDStatus::done(HUDOutcome::of(Kind::sent)), Icon::send, false, {}, Trailing::none, "", false},
      {"done-merged", HUDStatus::done(HUDOutcome::of(Kind::merged)), Icon::gitMerge, false, {}, Trailing::none, "",
       false},
      {"done-cancelled", HUDStatus::done(HUDOutcome::of(Kind::cancelled)), Icon::x, false, {}, Trailing::none, "",
       false},
      {"done-undone", HUDStatus::done(HUDOutcome::of(Kind::undone)), Icon::undo2, false, {}, Trailing::none, "", false},
      {"done-failed", HUDStatus::done(HUDOutcome::failed("マイクが見つかりません")), Icon::circleAlert, false, {},
       Trailing::failure, "マイクが見つかりません", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The presentation is checked as plain data before any widget exists; the same object is then
    // handed to the view.
    const HUDPresentation p = hudPresentation(c.status);
    EXPECT_EQ(p.icon, c.icon);
    EXPECT_EQ(p.dimmedIcon, c.dimmedIcon);
    EXPECT_EQ(p.modeLabel, c.modeLabel);
    EXPECT_EQ(p.trailing, c.trailing);
    EXPECT_EQ(p.editHighlight, c.highlight);
    // The screen reader's label must be the status text, also where the capsule shows only an icon
    // or bars.
    EXPECT_EQ(p.accessibleLabel, statusText(c.status));

    // A new view for each row, so nothing left from the previous status can make a check pass.
    HUDView view;
    view.setLevel(0.1F);
    view.setPresentation(p);
    EXPECT_EQ(view.iconView()->icon(), c.icon);
    EXPECT_DOUBLE_EQ(view.iconView()->iconOpacity(), c.dimmedIcon ? 0.45 : 1.0);
    // The view is never shown in this test, so isVisible() would be false for its children.
    // isVisibleTo(&view) asks whether a part would appear if the view did.
    EXPECT_EQ(view.modeLabelView()->isVisibleTo(&view), c.modeLabel.has_value());
    // A row without a label also expects the hidden label's text to be empty.
    EXPECT_EQ(view.modeLabelView()->text().toStdString(), c.modeLabel.value_or(""));
    // Three of the trailing kinds use the same bars widget and differ only in activity and
    // opacity.
    const bool bars = c.trailing == Trailing::bars || c.trailing == Trailing::dimmedBars || c.trailing == Trailing::flatBars;
    EXPECT_EQ(view.barsView()->isVisibleTo(&view), bars);
    if (bars) {
      // Flat bars stand still; dimmed bars stay active, so no-voice still counts as listening
      // here.
      EXPECT_EQ(view.barsView()->isActive(), c.trailing != Trailing::flatBars);
      // Full bars are drawn at 1.0, dimmed ones at 0.45 and flat ones at 0.35. For example,
      // finalizing-edit has flatBars and so expects an inactive meter at 0.35.
      EXPECT_DOUBLE_EQ(view.barsView()->drawnOpacity(), c.trailing == Trailing::bars ? 1.0
                                                        : c.trailing == Trailing::dimmedBars ? 0.45
                                                                                             : 0.35);
    }
    // The text label may be visible only in rows that name a text: preparing, thinking and the
    // failure. Elsewhere it must be hidden, not merely blank.
    EXPECT_EQ(view.textView()->isVisibleTo(&view), !c.text.empty());
    if (!c.text.empty()) {
      EXPECT_EQ(view.textView()->text().toStdString(), c.text);
    }
    EXPECT_EQ(view.accessibleName().toStdString(), statusText(c.status));
    EXPECT_GE(view.width(), HUDView::kMinimumWidth);
    EXPECT_GE(view.height(), HUDView::kMinimumHeight);
    // Every visible element lies inside the capsule, after the 16-point padding.
    for (QWidget* part : {static_cast<QWidget*>(view.iconView()), static_cast<QWidget*>(view.modeLabelView()),
                          static_cast<QWidget*>(view.barsView()), static_cast<QWidget*>(view.textView())}) {
      // Hidden parts are skipped because their geometry need not have been laid out.
      if (!part->isVisibleTo(&view)) continue;
      EXPECT_GE(part->geometry().left(), HUDView::kHorizontalPadding);
      EXPECT_LE(part->geometry().right(), view.width() - HUDView::kHorizontalPadding);
      EXPECT_TRUE(view.rect().contains(part->geometry()));
    }
    // An empty result from saveScreenshot counts as a failure, so each row must also leave its
    // picture.
    EXPECT_FALSE(test::saveScreenshot(view, "hud", c.name).empty());
  }
}

// Statuses carry no language, so hudPresentation has to look up the current one at the moment it
// is called; switching to English first is enough to change its texts.
TEST_F(RecordingHUDViews, theFailureReasonFollowsTheDisplayLanguage) {
  setCurrentDisplayLanguage(DisplayLanguage::English);
  const auto p = hudPresentation(HUDStatus::preparing(HUDMode::dictation));
  EXPECT_EQ(p.text, "Getting the microphone ready");
  EXPECT_EQ(hudPresentation(HUDStatus::thinking()).text, "Rewriting");
  // A reason no rule knows is shown as it is.
  EXPECT_EQ(hudPresentation(HUDStatus::done(HUDOutcome::failed("unknown reason 42"))).text, "unknown reason 42");
  // The language is set through a free function and outlives the test, so it is put back for tests
  // outside this fixture.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// The refusals this desktop adds are longer than the capsule's line: the capsule shows a short form
// that keeps what to do, measured with the capsule's own font, in both display languages. The screen
// reader hears the whole text (the history keeps it too), and the descriptions' own texts are not
// touched.
TEST_F(RecordingHUDViews, ourLongRefusalsKeepTheirAdviceWithinTheCapsule) {
  // One refusal in one language, with the exact short line the capsule must show for it.
  struct Case {
    const char* name;
    DisplayLanguage language;
    PasteResult result;
    // The refused edit hands the capsule the Japanese key; deliveries hand it the translated text.
    bool asKey;
    // The complete line as the label holds it; an ellipsis or a missing second sentence makes the
    // comparison fail.
    std::string shown;
  };
  // The row ending in key-en is the mixed case: the message handed over is the Japanese key while
  // the display is English, and the capsule must still show the English short form.
  const Case cases[] = {
      {"failed-browser-restart", DisplayLanguage::Japanese, PasteResult::browserRestartNeeded, true,
       "ページを読むには、ブラウザを一度再起動してください"},
      {"failed-browser-restart-en", DisplayLanguage::English, PasteResult::browserRestartNeeded, false,
       "Restart the browser once to read its pages"},
      {"failed-browser-restart-key-en", DisplayLanguage::English, PasteResult::browserRestartNeeded, true,
       "Restart the browser once to read its pages"},
      {"failed-not-frontmost", DisplayLanguage::Japanese, PasteResult::notFrontmost, false,
       "アプリが前面にありませんでした。履歴からコピーしてください"},
      {"failed-not-frontmost-en", DisplayLanguage::English, PasteResult::notFrontmost, false,
       "The app was not in front. Copy it from the history"},
      {"failed-keys-unavailable", DisplayLanguage::Japanese, PasteResult::keysUnavailable, false,
       "キー入力を送れません。履歴からコピーしてください"},
      {"failed-keys-unavailable-en", DisplayLanguage::English, PasteResult::keysUnavailable, false,
       "Keys cannot be sent. Copy the text from the history"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the message is built, because pasteFailureMessage and hudPresentation take
    // no language argument.
    setCurrentDisplayLanguage(c.language);
    // Both lookups are dereferenced directly, so a result added to the table must be one that has
    // a message.
    const std::string message = c.asKey ? *pasteFailureMessageKey(c.result) : *pasteFailureMessage(c.result);
    const HUDPresentation p = hudPresentation(HUDStatus::done(HUDOutcome::failed(message)));
    HUDView view;
    view.setPresentation(p);
    // Showing a widget polishes it and applies its layout, so the font measured below is the one
    // the label is drawn with.
    view.show();
    const QLabel* text = view.textView();
    // An assertion rather than an expectation: with the label hidden, its text and width would say
    // nothing about the capsule.
    ASSERT_TRUE(text->isVisibleTo(&view));
    EXPECT_EQ(text->text().toStdString(), c.shown) << "shown whole, not cut";
    // Measured with the label's own metrics, since the same characters take a different width in
    // another font.
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), HUDView::kFailureTextWidth);
    // The reason localizer keeps the language it first met, so the key's whole form is checked where it
    // arrives translated.
    if (!c.asKey) {
      // The short form is for the eye only: the accessible label must equal the whole message that
      // went in.
      EXPECT_EQ(p.accessibleLabel, message);
    }
    EXPECT_FALSE(test::saveScreenshot(view, "hud", c.name).empty());
  }
  // The descriptions' own refusals keep their wording, cut or not.
  for (const PasteResult own : {PasteResult::accessibilityDenied, PasteResult::unsupportedField,
                                PasteResult::unconfirmed}) {
    // No short form means the capsule has nothing to put in place of the original wording.
    EXPECT_EQ(pasteFailureCapsuleText(*pasteFailureMessage(own)), std::nullopt);
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// Every failure of an upload whose recording was kept, in both languages, shows its short form and where
// the recording is whole on the capsule's one line: a cut line would lose the second sentence.
TEST_F(RecordingHUDViews, everyFailedUploadsCapsuleLineFitsWhole) {
  using Code = AvalonFailure::Code;
  using Transport = AvalonTransportError::Kind;
  // Each language yields 15 failures: four codes, six HTTP statuses, four transport kinds and one
  // unexpected error. That makes 30 capsules in all.
  for (const DisplayLanguage language : {DisplayLanguage::Japanese, DisplayLanguage::English}) {
    std::vector<std::pair<std::string, std::string>> failures;  // (description, short form)
    // These codes need no status number; Code::http is built separately below because its text can
    // depend on one.
    for (const Code code : {Code::missingKey, Code::tooLarge, Code::invalidResponse, Code::timedOut}) {
      const AvalonFailure failure(code);
      failures.emplace_back(failure.description(language), failure.shortDescription(language));
    }
    // Takes both client and server errors, up to 599, the last of the 5xx range.
    for (const int status : {400, 401, 429, 500, 503, 599}) {
      const AvalonFailure failure(Code::http, status);
      failures.emplace_back(failure.description(language), failure.shortDescription(language));
    }
    for (const Transport kind : {Transport::unreachable, Transport::timedOut, Transport::brokenOff, Transport::cancelled}) {
      // Only the kind and the language vary here, so any difference between the texts comes from
      // them.
      const AvalonTransportError failure(kind, QNetworkReply::UnknownNetworkError, "");
      failures.emplace_back(failure.description(language), failure.shortDescription(language));
    }
    const std::string unexpected = unexpectedErrorText(std::runtime_error("test"), "[test]", language);
    // An unexpected error has no separate short form, so its one text serves as both and has to
    // fit the line by itself.
    failures.emplace_back(unexpected, unexpected);
    for (const auto& [description, brief] : failures) {
      // The sentence about the kept recording is added to the short form, and the two together
      // must fit, not the short form alone.
      const std::string capsule = withRecordingKept(brief, language);
      SCOPED_TRACE(capsule);
      HUDView view;
      // The outcome takes two texts: the full description with the kept-recording sentence, and
      // the capsule line. The view must show the second.
      view.setPresentation(
          hudPresentation(HUDStatus::done(HUDOutcome::failed(withRecordingKept(description, language), capsule))));
      view.show();
      const QLabel* text = view.textView();
      // Equality catches shortening by the view, and the width check below catches a line that is
      // whole but too wide for its space.
      EXPECT_EQ(text->text().toStdString(), capsule) << "cut";
      EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), HUDView::kFailureTextWidth);
    }
  }
}

}  // namespace
}  // namespace koravo
