// What the dictation controller needs of an attached voice agent. Nothing in the application attaches
// one; the controller's agent branches run only when one is.
#pragma once

#include "KoravoCore/formatting/speech_language.h"
#include "app/dictation/hud_model.h"

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class DictationAgent {
 public:
  virtual ~DictationAgent() = default;

  // A card is on screen; the HUD stays while it is.
  virtual bool hasCard() const = 0;
  virtual void setLanguage(SpeechLanguage language) = 0;
  virtual bool isDecisionWaiting() const = 0;
  // True when the utterance answered the waiting decision.
  virtual bool handleVoicedDecision(const std::string& text) = 0;

  // Installed by the controller when it starts.
  std::function<void(const std::string& heard, const std::string& text, const std::string& note)> record;
  std::function<void(bool editing)> onEditing;
  std::function<void(bool visible, std::optional<HUDOutcome> outcome)> onCardVisibility;
};

}  // namespace koravo
