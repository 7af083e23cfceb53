// The selection editor's reading of a spoken instruction: whether an utterance is an edit instruction
// at all, whether it asks for something other than an edit (to be refused), and which kind of edit it
// asks for. Pure; the model-driven rest of the editor lives in the application.
#pragma once

#include "KoravoCore/formatting/speech_language.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koravo::SelectionEditor {

enum class Intent : std::uint8_t { fixTypos, toEnglish, toJapanese, shorten, polite, casual, bullets, general, compose };

// The case name ("fixTypos", "compose" …).
std::string_view intentName(Intent intent);

inline constexpr std::string_view kNotAnEdit = "編集の指示ではない";

bool isInstruction(std::string_view utterance, SpeechLanguage language);
// "編集の指示ではない" for a request to act outside the text or a question about something else.
std::optional<std::string> refusalReason(std::string_view instruction, SpeechLanguage language);
Intent japaneseIntent(std::string_view instruction);
Intent englishIntent(std::string_view instruction);

}  // namespace koravo::SelectionEditor
