/*
 * Cuts Japanese text into words with ICU's word break iterator and romanises the words made of
 * kana alone. One prototype iterator is built on first use, and tokenize() clones it for each
 * text, so concurrent calls share no position.
 */
#include "KoravoCore/text/icu_japanese_tokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>
#include <unicode/uvernum.h>

#include <cstdlib>
#include <memory>

#include "KoravoCore/text/romaji.h"

namespace koravo::text {
namespace {

const icu::BreakIterator& prototype() {
  static const std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale("ja"), status));
    if (U_FAILURE(status) || !it) std::abort();  // ICU's own data is part of the build
    return it;
  }();
  return *iterator;
}

}  // namespace

std::vector<JapaneseToken> IcuJapaneseTokenizer::tokenize(std::u16string_view text) const {
  std::vector<JapaneseToken> tokens;
  if (text.empty()) return tokens;
  // Break iterators keep position state, so each call works on its own clone.
  std::unique_ptr<icu::BreakIterator> it(prototype().clone());
  // This constructor aliases the caller's buffer without copying; false says that it need not end
  // in a NUL.
  const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
  it->setText(source);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    // The status describes the segment that ends at the current boundary. Skipping it still moves
    // start forward, because the loop header does that.
    if (it->getRuleStatus() < UBRK_WORD_NONE_LIMIT) continue;  // spaces and punctuation
    JapaneseToken token;
    token.begin = static_cast<std::size_t>(start);
    token.end = static_cast<std::size_t>(end);
    const std::u16string_view word = text.substr(token.begin, token.end - token.begin);
    if (isAllKana(word)) token.transcription = kanaToLatin(word);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Word breaks can change with ICU, so its version is part of the name.
std::string IcuJapaneseTokenizer::identity() const { return "icu " U_ICU_VERSION; }

}  // namespace koravo::text
