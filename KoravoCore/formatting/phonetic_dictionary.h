// The user's dictionary prepared for Japanese transcripts: stretches whose romanised reading equals (or,
// for long readings, nearly equals) a term's reading are replaced by the term, and kana or kanji aliases
// are replaced where they stand as whole words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/unistr.h>

#include "KoravoCore/formatting/vocabulary_term.h"
#include "KoravoCore/text/japanese_tokenizer.h"
#include "KoravoCore/text/romaji_reading.h"

namespace koravo {

class PhoneticDictionary {
 public:
  struct Term {
    std::string surface;   // trimmed term to insert
    std::string reading;   // romanised reading of `spelling`
    std::string spelling;  // trimmed surface or alias the reading was made from
    bool operator==(const Term&) const = default;
  };
  struct LiteralAlias {
    std::string alias;
    std::string surface;
    bool operator==(const LiteralAlias&) const = default;
  };
  using Token = text::ReadingToken;

  // Readings shorter than this are never matched by reading, only as literal aliases.
  static constexpr std::size_t minimumExactLength = 8;
  // Readings at least this long also match a stretch one insertion, deletion or substitution away.
  static constexpr std::size_t minimumFuzzyLength = 10;
  // A matching stretch spans at most this many tokens.
  static constexpr std::size_t maximumSpanTokens = 8;

  explicit PhoneticDictionary(const std::vector<VocabularyTerm>& vocabulary,
                              const text::JapaneseTokenizer& tokenizer = text::japaneseTokenizer());

  // The text with dictionary spellings put in; never fails.
  std::string apply(std::string_view text,
                    const text::JapaneseTokenizer& tokenizer = text::japaneseTokenizer()) const;

  // Lower-case ASCII reading of a text, the same as text::romajiKey ("東京" → "tokyo").
  static std::string reading(std::string_view text,
                             const text::JapaneseTokenizer& tokenizer = text::japaneseTokenizer());

  // Longest reading first; ties keep vocabulary order.
  const std::vector<Term>& terms() const { return terms_; }
  // Longest alias first; ties keep vocabulary order.
  const std::vector<LiteralAlias>& literalAliases() const { return literalAliases_; }

 private:
  // Positions in terms_, ascending and from `first` on, of the terms whose reading some span of the
  // tokens matches; any other term would leave the text as it is.
  std::vector<std::size_t> candidates(std::u16string_view text, const std::vector<Token>& tokens,
                                      std::size_t first) const;

  // The UTF-16 forms the replacements work on, made once per dictionary: a term's surface and spelling
  // (same order as terms_), and the aliases that hold kana or kanji with their surfaces.
  struct PreparedTerm {
    icu::UnicodeString surface;
    std::u16string spelling;
  };
  struct PreparedAlias {
    icu::UnicodeString alias;
    icu::UnicodeString surface;
  };

  std::vector<Term> terms_;
  std::vector<LiteralAlias> literalAliases_;
  std::vector<PreparedTerm> preparedTerms_;
  std::vector<PreparedAlias> kanaAliases_;
  // Term positions by the first four letters of their reading, and, for readings long enough for a
  // near match, by the last four: one edit leaves at least one of the two in place.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> byHead_;
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> byTail_;
  std::size_t longestReading_ = 0;
};

}  // namespace koravo
