// Replaces words of an English transcript that sound like, or are spelled with the letters of, one of
// the user's dictionary terms by the term as the user wrote it ('git hub' → "GitHub", 'cotlin' → "Kotlin").
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KoravoCore/formatting/vocabulary_term.h"

namespace koravo {

class EnglishPhoneticDictionary {
 public:
  struct Entry {
    std::string surface;
    // The lower-cased letters and digits of the form this entry listens for.
    std::string compact;
    // Only the term's own written form, when it has no digits, is also matched by sound.
    std::optional<std::string> sound;
    std::optional<std::string> skeleton;
    int wordCount = 1;
    bool operator==(const Entry&) const = default;
  };

  // Answers whether a word is an ordinary English word, which sound alone never replaces.
  using OrdinaryWordCheck = std::function<bool(std::string_view word)>;

  static constexpr std::size_t maximumWindowWords = 4;

  explicit EnglishPhoneticDictionary(const std::vector<VocabularyTerm>& terms);

  // Sorted by the length of `compact`, longest first; equal lengths keep the order they were made in.
  const std::vector<Entry>& entries() const { return entries_; }

  // An absent check means no single word is replaced by sound.
  std::string apply(std::string_view text, const OrdinaryWordCheck& isOrdinaryWord) const;

  // How far a heard sound key may lie from an entry's sound of `soundLength` characters.
  static double allowedDistance(std::size_t soundLength);

 private:
  std::vector<Entry> entries_;
  // Entry positions by `compact` and by `skeleton`, each list in entry order.
  std::unordered_map<std::string, std::vector<std::size_t>> byCompact_;
  std::unordered_map<std::string, std::vector<std::size_t>> bySkeleton_;
  // The widest window any entry, and any entry with a sound, can take: wider ones are not worth reading.
  std::size_t widestWindow_ = 0;
  std::size_t widestSoundWindow_ = 0;
};

}  // namespace koravo
