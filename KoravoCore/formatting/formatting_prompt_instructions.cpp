/*
 * Builds the instruction text by appending optional sections to the system prompt, in a fixed
 * order: dictionary, then field context. One routine does the composing for both languages, and a
 * table of phrases supplies all wording that differs. A section without data leaves no header
 * behind, so with neither the result is the system prompt unchanged.
 */
#include "KoravoCore/formatting/formatting_prompt_instructions.h"

namespace koravo {
namespace {

// Both tables below fill these fields by position, so a field added or moved here must be added or
// moved in each of them.
struct Wording {
  const char* dictionaryHeader;
  const char* aliasOpening;
  const char* aliasSeparator;
  const char* aliasClosing;
  const char* contextHeader;
  const char* appLabel;
  const char* textLabel;
};

constexpr Wording kJapanese = {
    "\n\n【用語辞書】以下の用語は正確にこの表記を使ってください。音が近い誤認識はこの表記に直すこと:\n",
    "（",
    "・",
    " と聞こえることがある）",
    "\n\n【入力先の文脈】この場に合う文体・用語に寄せること。文脈そのものは出力しない:\n",
    "アプリ: ",
    "入力欄にすでにある文章:\n",
};

constexpr Wording kEnglish = {
    "\n\n【TERM DICTIONARY】Use exactly these spellings. Fix sound-alike misrecognitions to these terms:\n",
    " (may be heard as: ",
    ", ",
    ")",
    "\n\n【CONTEXT OF THE INPUT FIELD】Match the style and terminology of this place. Do not output the context itself:\n",
    "App: ",
    "Text already in the field:\n",
};

std::string compose(const FormattingPrompt& prompt, const std::vector<DictionaryEntry>& dictionary,
                    const std::optional<FormattingPromptContext>& context, const Wording& w) {
  std::string out = prompt.systemPrompt;
  if (!dictionary.empty()) {
    out += w.dictionaryHeader;
    for (std::size_t i = 0; i < dictionary.size(); ++i) {
      const DictionaryEntry& entry = dictionary[i];
      if (i > 0) out += '\n';
      // In English, a term "Claude" with the aliases "Claud" and "Clod" gives the line "- Claude
      // (may be heard as: Claud, Clod)"; without aliases the brackets are left out.
      out += "- " + entry.term;
      if (!entry.aliases.empty()) {
        out += w.aliasOpening;
        for (std::size_t a = 0; a < entry.aliases.size(); ++a) {
          if (a > 0) out += w.aliasSeparator;
          out += entry.aliases[a];
        }
        out += w.aliasClosing;
      }
    }
  }
  // A present value counts even when it is empty.
  if (context && (context->appName || context->surroundingText)) {
    out += w.contextHeader;
    if (context->appName) out += w.appLabel + *context->appName;
    // The header already ends in a line break, so one is needed only between the two values, not
    // before a value that stands alone.
    if (context->appName && context->surroundingText) out += '\n';
    if (context->surroundingText) out += w.textLabel + *context->surroundingText;
  }
  return out;
}

}  // namespace

std::string FormattingPromptInstructions::make(const FormattingPrompt& prompt,
                                               const std::vector<DictionaryEntry>& dictionary,
                                               const std::optional<FormattingPromptContext>& context, bool english) {
  if (english) return makeEnglish(prompt, dictionary, context);
  return compose(prompt, dictionary, context, kJapanese);
}

std::string FormattingPromptInstructions::makeEnglish(const FormattingPrompt& prompt,
                                                      const std::vector<DictionaryEntry>& dictionary,
                                                      const std::optional<FormattingPromptContext>& context) {
  return compose(prompt, dictionary, context, kEnglish);
}

}  // namespace koravo
