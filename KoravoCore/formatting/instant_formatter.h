// The rule formatting that every dictation gets before anything else: fillers, self-corrections and the
// user's dictionary terms for English; clean-up, self-corrections, digit spacing, dictionary terms and the
// voiced send command for Japanese. Its result is what the fast mode inserts and what a language model
// starts from.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "KoravoCore/formatting/speech_language.h"
#include "KoravoCore/formatting/vocabulary_term.h"
#include "KoravoCore/text/english_word_checker.h"

namespace koravo {

class InstantFormatter {
 public:
  InstantFormatter() = delete;

  struct Result {
    std::string text;
    // A trailing voiced send command was found and cut off: send after inserting.
    bool sendRequested = false;
    bool operator==(const Result&) const = default;
  };

  // Answers whether a word is an ordinary English word; absent, single words are never replaced by sound.
  using OrdinaryWordCheck = std::function<bool(std::string_view word)>;

  // Never fails; may be called from any thread. `detectSendCommand` only matters for Japanese and
  // `isOrdinaryWord` only for English.
  static Result format(std::string_view text, const std::vector<VocabularyTerm>& dictionary, bool detectSendCommand,
                       SpeechLanguage language, const OrdinaryWordCheck& isOrdinaryWord = nullptr);

  // The English-word check handed to `format` for English: a word of fewer than 2 characters always
  // counts, longer ones are asked of the spell checker in lower case.
  static bool isEnglishWord(std::string_view word, const text::EnglishWordChecker& checker);
};

}  // namespace koravo
