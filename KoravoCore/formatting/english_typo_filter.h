// Guards between a language model's answer and the user's English text: the typo filter keeps only the
// word changes that look like spelling corrections, and the rewrite check names why a rewrite (a
// politer version, say) must be refused. Stateless.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class EnglishTypoFilter {
 public:
  EnglishTypoFilter() = delete;

  // `before` with only the model's changes that look like typo fixes applied.
  static std::string apply(std::string_view before, std::string_view corrected);

  // Words (letters and digits, with an apostrophe part), runs of white space, single other characters.
  static std::vector<std::string> tokens(std::string_view text);
  static bool looksLikeTypoFix(const std::vector<std::string>& removed, const std::vector<std::string>& inserted);
  static bool similarWord(std::string_view a, std::string_view b);
  // Optimal string alignment distance over characters (swaps of neighbours cost 1).
  static std::size_t editDistance(std::string_view a, std::string_view b);
};

class EnglishRewriteCheck {
 public:
  EnglishRewriteCheck() = delete;

  static constexpr std::string_view kAddedContent = "元に無い内容が増えた";
  static constexpr std::string_view kDrifted = "元の文から離れすぎ";
  static constexpr std::string_view kQuestionLost = "質問が質問でなくなった";

  // Why the rewrite must be refused, or none when it is acceptable.
  static std::optional<std::string> problem(std::string_view original, std::string_view output);
  // Stems (first five characters) of the words of four or more characters that are not stop words.
  static std::set<std::string> contentWords(std::string_view text);
};

}  // namespace koravo
