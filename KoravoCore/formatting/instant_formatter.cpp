/*
 * Runs the rule-based clean-up of a transcript as a chain in which each step works on the text the
 * previous one left. The language picks the chain, and both end in a dictionary step, which for
 * Japanese may be followed by the search for a send command. Compiled dictionaries come from one
 * cache per language, and the two caches share a single mutex.
 */
#include "KoravoCore/formatting/instant_formatter.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "KoravoCore/formatting/digit_spacing.h"
#include "KoravoCore/formatting/english_fillers.h"
#include "KoravoCore/formatting/english_phonetic_dictionary.h"
#include "KoravoCore/formatting/english_self_correction.h"
#include "KoravoCore/formatting/english_text_support.h"
#include "KoravoCore/formatting/instant_formatter_cache.h"
#include "KoravoCore/formatting/phonetic_dictionary.h"
#include "KoravoCore/formatting/self_correction.h"
#include "KoravoCore/formatting/send_command.h"
#include "KoravoCore/formatting/transcript_cleaner.h"
#include "KoravoCore/text/ascii_case.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

std::mutex& dictionaryLock() {
  static std::mutex lock;
  return lock;
}

InstantFormatterCache<EnglishPhoneticDictionary>& englishDictionaries() {
  // The mutex is created while the cache is being constructed, so it is finished first and
  // destroyed later than the cache that was given a reference to it.
  static InstantFormatterCache<EnglishPhoneticDictionary> cache(dictionaryLock());
  return cache;
}

InstantFormatterCache<PhoneticDictionary>& japaneseDictionaries() {
  static InstantFormatterCache<PhoneticDictionary> cache(dictionaryLock());
  return cache;
}

InstantFormatter::Result formatEnglish(std::string_view input, const std::vector<VocabularyTerm>& dictionary,
                                       const InstantFormatter::OrdinaryWordCheck& isOrdinaryWord) {
  std::string text = EnglishFillers::remove(input);
  std::size_t from = 0;
  // Each pass makes at most one correction and the next resumes at the position it returned. The
  // loop ends when nothing is found, or at the pass limit, which bounds the work on any input.
  for (int pass = 0; pass < EnglishSelfCorrection::maximumPasses; ++pass) {
    std::optional<EnglishSelfCorrection::Correction> corrected = EnglishSelfCorrection::applyOnce(text, from);
    if (!corrected) break;
    text = std::move(corrected->text);
    from = corrected->position;
  }
  // The dictionary comes last, so it sees the words that remain after fillers and withdrawn
  // phrases are gone.
  text = englishDictionaries().dictionaryFor(dictionary)->apply(text, isOrdinaryWord);
  return {std::move(text), false};
}

InstantFormatter::Result formatJapanese(std::string_view input, const std::vector<VocabularyTerm>& dictionary,
                                        bool detectSendCommand) {
  std::string text = TranscriptCleaner::removeFillers(input);
  // Corrections and digit spacing come first, so a corrected phrase can still become a dictionary term.
  text = SelfCorrection::apply(text);
  text = removeDigitSpacing(text);
  text = japaneseDictionaries().dictionaryFor(dictionary)->apply(text);
  if (detectSendCommand) {
    // The search runs on the text after dictionary replacement. Without a match `text` is still
    // whole and is returned below with no send request.
    if (std::optional<std::string> kept = SendCommand::strip(text)) return {std::move(*kept), true};
  }
  return {std::move(text), false};
}

}  // namespace

InstantFormatter::Result InstantFormatter::format(std::string_view text, const std::vector<VocabularyTerm>& dictionary,
                                                  bool detectSendCommand, SpeechLanguage language,
                                                  const OrdinaryWordCheck& isOrdinaryWord) {
  switch (language) {
    case SpeechLanguage::english:
      return formatEnglish(text, dictionary, isOrdinaryWord);
    case SpeechLanguage::japanese:
      return formatJapanese(text, dictionary, detectSendCommand);
  }
  // Reached only by a value outside the two enumerators; the text then passes through unchanged.
  return {std::string(text), false};
}

namespace {

using english_detail::isAscii;

std::string lowerCased(std::string_view word) {
  if (!isAscii(word)) return text::lowerCasedUtf8(word);
  return text::asciiLowercased(word);
}

}  // namespace

bool InstantFormatter::isEnglishWord(std::string_view word, const text::EnglishWordChecker& checker) {
  const std::string lower = lowerCased(word);
  // An empty word counts as English too. Characters are graphemes here, so a letter with a
  // separate combining accent is still one and skips the spell checker.
  if (text::graphemeCount(lower) < 2) return true;
  return checker.hasNoMisspelling(lower);
}

}  // namespace koravo
