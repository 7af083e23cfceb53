// Composes the instruction text of the formatting model: the prompt's system prompt, then the user's
// dictionary terms, then what is known of the field the text goes to. Pure: the same inputs always give
// the same text, so instructions built at the key press equal those built at formatting time.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/formatting/formatting_prompt.h"
#include "KoravoCore/formatting/formatting_prompt_context.h"

#include <optional>
#include <string>
#include <vector>

namespace koravo {

struct FormattingPromptInstructions {
  // Japanese wording, or the English one when `english` is true.
  static std::string make(const FormattingPrompt& prompt, const std::vector<DictionaryEntry>& dictionary,
                          const std::optional<FormattingPromptContext>& context, bool english);
  static std::string makeEnglish(const FormattingPrompt& prompt, const std::vector<DictionaryEntry>& dictionary,
                                 const std::optional<FormattingPromptContext>& context);
};

}  // namespace koravo
