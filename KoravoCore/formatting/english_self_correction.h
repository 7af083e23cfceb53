// Resolves a speaker's correction of a detail in mid-sentence ("meet Tuesday, I mean, Friday"): the
// replaced value and the cue go, the corrected value takes their place. It only swaps a value for a value
// of the same kind; anything looser is left to the language-model formatting.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class EnglishSelfCorrection {
 public:
  EnglishSelfCorrection() = delete;

  // A word-like piece of a text; `start` and `end` count user-perceived characters.
  struct Token {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    bool operator==(const Token&) const = default;
  };

  enum class WordClass { number, unit, weekday, month, determiner, content, other };

  struct Correction {
    std::string text;
    // Where the words after the cue now begin, in characters of `text`.
    std::size_t position = 0;
    bool operator==(const Correction&) const = default;
  };

  static constexpr int maximumPasses = 8;

  // One correction at the first cue from `from` (in characters) on that has a correction, or nothing.
  static std::optional<Correction> applyOnce(std::string_view text, std::size_t from);
  // Up to `maximumPasses` corrections, each pass searching on from where the previous one ended.
  static std::string apply(std::string_view text);

  static std::vector<Token> tokens(std::string_view text);
  static WordClass wordClass(std::string_view token);

  static const std::array<std::string_view, 30> numberWords;
  static const std::array<std::string_view, 6> unitWords;
  static const std::array<std::string_view, 7> weekdays;
  static const std::array<std::string_view, 12> months;
  static const std::array<std::string_view, 19> determiners;
  // "about" stands twice in the list, so it holds 155 distinct words.
  static const std::array<std::string_view, 156> functionWords;
};

}  // namespace koravo
