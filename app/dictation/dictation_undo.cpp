// Undo and re-paste of the last insertion, by menu and by voice.
#include "app/dictation/dictation_controller.h"

#include "app/insertion/paste_service.h"
#include "app/shell/tandel_settings.h"

namespace koravo {

// Builds the service on the first call and returns the same one afterwards. `paste_` is
// dereferenced here, so it must be set before any undo or re-paste. The callbacks read the
// controller's members when they are called, so the service sees current values, not those from
// its creation.
LastInsertUndo& DictationController::undoService() {
  if (!undo_) {
    // These are matched to the Session fields by position. Three of them are parameterless tests
    // returning bool, so swapping two of those would compile and silently change behaviour.
    LastInsertUndo::Session session{
        [this] { return lastInsert_; },
        [this] { lastInsert_.reset(); },
        [this] { return lastTranscript_; },
        [this](const std::string& message) { setObservable(lastError_, std::optional<std::string>(message)); },
        [this] { return state_ == State::processing; },
        [this](bool undone, const std::string& message) {
          // The message is used for a failure alone; a successful undo shows the fixed outcome.
          finishSession(undone ? HUDOutcome::of(HUDOutcome::Kind::undone) : HUDOutcome::failed(message));
        },
        [this] { return activeTrial.has_value(); },
        [this] { return pendingAppName_; },
        [this] { return services_.settings.playSounds(); }};
    undo_ = std::make_unique<LastInsertUndo>(*paste_, platform_.soundCues(), services_.history, platform_.scheduler(),
                                             std::move(session),
                                             [this](std::string_view line, std::source_location where) {
                                               log(std::string(line), where);
                                             });
  }
  return *undo_;
}

void DictationController::undoLastInsert() { undoLastInsert(false); }
void DictationController::undoLastInsert(bool revertToUnformatted) { undoService().undoLastInsert(revertToUnformatted); }
void DictationController::recordUndo(const LastInsert& insert, const std::string& replacement) {
  undoService().recordUndo(insert, replacement);
}
void DictationController::finishWithFailureSound(const std::string& message) {
  undoService().finishWithFailureSound(message);
}
void DictationController::repasteLastTranscript() { undoService().repasteLastTranscript(); }

// Reached only when there is no selection, or the selection is exactly the last inserted text; ends
// the session in every case.
QCoro::Task<bool> DictationController::runUndoCommand(UndoCommand command, std::optional<LastInsert> last) {
  const bool revert = command == UndoCommand::unformatted;
  // When the last inserted text is itself what is selected, it is replaced in place. `last` is a
  // by-value parameter, so it outlives the suspension even if `lastInsert_` is reset meanwhile.
  if (pendingSelection_.kind == ScreenContextReader::Selection::Kind::text && last &&
      pendingSelection_.text == last->text) {
    // With text "Hello.", unformatted "um hello" and an empty undoText, reverting writes "um
    // hello" and a plain undo writes nothing in its place. Without an unformatted version,
    // reverting writes the same text back.
    const std::string replacement = revert ? last->unformatted.value_or(last->text) : last->undoText;
    QPointer<DictationController> self(this);
    // Awaited by name: GCC 12 destroys an awaited temporary task twice.
    auto replacing = paste_->replaceSelection(replacement, pendingSelection_.text, false);
    const PasteResult result = co_await replacing;
    if (!self) co_return true;
    if (const auto message = PasteService::failureMessage(result)) {
      finishWithFailureSound(*message);
    } else {
      // Recorded only after the replacement succeeded, with the text that was really written.
      recordUndo(*last, replacement);
    }
    co_return true;
  }
  // With no matching selection or no last insertion, the undo service does the work, including the
  // case where there is nothing to undo.
  undoLastInsert(revert);
  co_return true;
}

}  // namespace koravo
