// Editing the selected text by a spoken instruction: the editor's answer is written over the selection
// only after the selection is found unchanged, and the original stays available to undo.
#include "app/dictation/dictation_controller.h"

#include "KoravoCore/formatting/english_fillers.h"
#include "KoravoCore/formatting/speech_language.h"
#include "KoravoCore/formatting/transcript_cleaner.h"
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/text/utf8.h"
#include "app/insertion/paste_service.h"
#include "app/selection_edit/selection_editor.h"
#include "app/shell/tandel_settings.h"

#include <QLoggingCategory>

namespace koravo {

Q_DECLARE_LOGGING_CATEGORY(dictationLog)

namespace {

// Counted in graphemes, not bytes, so a cut never splits a multi-byte character. It bounds the
// candidate and the result in the log; the selection appears there as a length alone.
constexpr std::size_t kLoggedCharacters = 120;

}  // namespace

// Always ends the session, so it always takes it.
QCoro::Task<bool> DictationController::editSelection(std::string selection, std::string instruction, WallTime released,
                                                     std::vector<std::byte> samples) {
  // The controller can be destroyed while this coroutine is suspended. `self` turns null then, so
  // it is tested after each co_await, before any member is touched.
  QPointer<DictationController> self(this);
  // Snapshot of the input counter. A different value after the model call means this session is no
  // longer current, and its answer must not reach the document.
  const Uuid generation = inputGeneration_;
  TandelSettings& settings = services_.settings;
  const SpeechLanguage language = speechLanguageForLocale(settings.localeIdentifier());
  const bool english = language == SpeechLanguage::english;
  const std::string cleaned = english ? EnglishFillers::remove(instruction) : TranscriptCleaner::removeFillers(instruction);

  const CancellationToken thinking;
  thinkingTask_ = thinking;
  thinkingIndicatorTask(thinking);

  // The model call ends with the session (Esc, stop, a newer input), on the wire too.
  const CancellationToken cancel;
  // The member holds a copy of the token so that code outside this coroutine can cancel the call.
  formattingTask_ = cancel;
  auto editing = SelectionEditor::edit(
      selection, cleaned, settings.vocabularyTerms(), language,
      SelectionEditor::applicationEnvironment(settings, services_.secrets, platform_.scheduler(),
                                              [this](std::string_view line, std::source_location where) {
                                                log(std::string(line), where);
                                              }),
      cancel);
  const SelectionEditor::Outcome outcome = co_await editing;
  if (!self) co_return true;
  // Clear the member only while it still holds this call's token. A newer session may have stored
  // its own during the wait, and resetting that one would leave it impossible to cancel.
  if (formattingTask_ == cancel) formattingTask_.reset();

  // Runs from `released` to the editor's answer, so the replacement below is not counted. With the
  // answer 1.25 s after `released`, both the log line and the history timing show 1250.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(platform_.scheduler().wallNow() - released).count();
  // Logged before the generation check, so an answer that arrives too late still leaves a trace.
  std::string line = "[DC] 選択範囲の編集 " + std::to_string(milliseconds) + "ms（" + outcome.intent + " / " +
                     (outcome.applied ? std::string("適用") : "却下: " + outcome.reason.value_or("")) + "）指示「" +
                     redact(cleaned) + "」選択 " + std::to_string(text::graphemeCount(selection)) + " 字";
  if (outcome.candidate) line += " 候補「" + redact(text::graphemePrefix(*outcome.candidate, kLoggedCharacters)) + "」";
  log(line);

  // Shared by every ending below, each of which calls it once. The by-reference captures are sound
  // because the lambda never leaves this coroutine's frame. During a trial it stores nothing.
  const auto record = [&](HistoryEntry::Kind kind, std::string text, std::optional<std::string> note,
                          std::optional<HistoryEntry::Stage> stage, std::optional<HistoryEntry::Timing> timing) {
    if (activeTrial) return;
    HistoryEntry entry;
    entry.kind = kind;
    entry.heard = cleaned;
    entry.text = std::move(text);
    entry.original = selection;
    entry.note = std::move(note);
    entry.stage = stage;
    entry.timing = timing;
    recordEntry(std::move(entry), samples);
  };

  // Tested before `applied`, so a superseded session counts as cancelled even if the editor also
  // refused: no error text and no failure sound. The document stays as it was, and the text goes
  // to history.
  if (inputGeneration_ != generation) {
    record(HistoryEntry::Kind::cancelled, outcome.text, std::nullopt, std::nullopt, std::nullopt);
    finishSession(HUDOutcome::of(HUDOutcome::Kind::cancelled));
    co_return true;
  }

  if (!outcome.applied) {
    // A missing reason stays empty in the history note, while the two visible messages each use
    // their own fallback: `lastError_` fills a placeholder inside a sentence, and the HUD shows a
    // complete sentence.
    const std::optional<std::string> reason =
        outcome.reason ? std::optional(sharedReasonLocalizer().localize(*outcome.reason)) : std::nullopt;
    const std::string reasonText = reason.value_or(localized("理由不明"));
    setObservable(lastError_,
                  std::optional(ReasonLocalizer::fill(localized("選択範囲を書き換えられませんでした（%@）"), {reasonText})));
    // The refused candidate is kept in history, or an empty text when the editor gave none.
    record(HistoryEntry::Kind::failed, outcome.candidate.value_or(""), reason, HistoryEntry::Stage::editing, std::nullopt);
    if (settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
    finishSession(HUDOutcome::failed(reason.value_or(localized("書き換えられませんでした"))));
    co_return true;
  }

  log("[DC] 選択範囲の編集結果が生成された「" + redact(text::graphemePrefix(outcome.text, kLoggedCharacters)) + "」");
  // Set before the replacement, so the getter handed to the undo service returns the new text even
  // when writing it fails.
  setObservable(lastTranscript_, outcome.text);
  // The original selection goes along as the text expected to be there.
  auto replacing = paste_->replaceSelection(outcome.text, selection, false);
  const PasteResult result = co_await replacing;
  if (!self) co_return true;

  // An empty message means success. On failure `lastInsert_` is left alone, so undo still refers
  // to the insertion before this one.
  if (const std::optional<std::string> message = PasteService::failureMessage(result)) {
    setObservable(lastError_, message);
    log("[DC] 入れられなかった: " + *message);
    record(HistoryEntry::Kind::failed, outcome.text, *message, HistoryEntry::Stage::insertion, std::nullopt);
    if (result == PasteResult::accessibilityDenied) promptForAccessibilityTrust();
    if (settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
    finishSession(HUDOutcome::failed(*message));
    co_return true;
  }

  // The original selection is stored as the text that undo puts back. If "helo" became "hello", a
  // plain undo restores "helo". There is no unformatted version, so runUndoCommand falls back to
  // the inserted text when asked for one.
  lastInsert_ = LastInsert{outcome.text, selection, std::nullopt, platform_.scheduler().wallNow(), false, false};
  record(HistoryEntry::Kind::edit, outcome.text, std::nullopt, std::nullopt,
         HistoryEntry::Timing{std::nullopt, std::nullopt, std::nullopt, milliseconds});
  if (settings.playSounds()) platform_.soundCues().play(SoundCue::inserted);
  finishSession(HUDOutcome::of(HUDOutcome::Kind::inserted));
  co_return true;
}

// Every language other than English is tested by the Japanese rules.
bool DictationController::isEditInstruction(const std::string& cleaned, bool english) {
  return SelectionEditor::isInstruction(cleaned, english ? SpeechLanguage::english : SpeechLanguage::japanese);
}

}  // namespace koravo
