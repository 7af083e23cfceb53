// Editing the selected text by a spoken instruction.
#include "app/dictation/dictation_controller.h"

namespace koravo {

// Not handled yet: the instruction goes on to plain dictation and is typed over the selection.
QCoro::Task<bool> DictationController::editSelection(std::string, std::string, WallTime, std::vector<std::byte>) {
  co_return false;
}

// No utterance is taken for an instruction yet.
bool DictationController::isEditInstruction(const std::string&, bool) { return false; }

}  // namespace koravo
