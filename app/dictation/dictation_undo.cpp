// Undo and re-paste of the last insertion, by menu and by voice.
#include "app/dictation/dictation_controller.h"

namespace koravo {

// Undo is not built yet; the menu items do nothing.
void DictationController::undoLastInsert() {}
void DictationController::repasteLastTranscript() {}

// Not handled yet: the spoken command goes on to the next consumer.
QCoro::Task<bool> DictationController::runUndoCommand(UndoCommand, std::optional<LastInsert>) { co_return false; }

}  // namespace koravo
