// Language-model formatting of a dictation's rule text.
#include "app/dictation/dictation_controller.h"

namespace koravo {

// No language model is wired into the session yet, so the rule text is typed as it is and no note is
// left for the history.
QCoro::Task<std::string> DictationController::formatTranscript(std::string rulesText) { co_return rulesText; }

}  // namespace koravo
