// Voice launch inside a dictation session: saved links, applications and searches said aloud.
#include "app/dictation/dictation_controller.h"

namespace koravo {

// Saved links are not matched yet, so plain dictation always types its text.
bool DictationController::matchesSavedLinkExactly(const std::string&) { return false; }

// Nothing can be opened yet: the launch text is not typed either (it was not meant as text), and the
// session ends without an outcome.
QCoro::Task<void> DictationController::runVoiceLaunch(std::string text, std::vector<std::byte>, Uuid) {
  log("[DC] voice launch is not available; dropped " + redact(text));
  finishSession(std::nullopt);
  co_return;
}

}  // namespace koravo
