// The plain statement of what leaves the machine: the recorded audio when the Avalon service
// transcribes, and text for the language model when the route goes to the user's API.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/llm/model_routing.h"
#include "KoravoCore/speech/speech_provider.h"

#include <string>

namespace koravo {

std::string outboundSummary(SpeechProvider provider, const ModelRoute& route,
                            DisplayLanguage language = DisplayLanguage::System);

}  // namespace koravo
