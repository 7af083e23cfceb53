// Spoken English instructions over a selected text: what kind of edit they ask for
// (EnglishEditCommand), and the edits that need no language model (EnglishEditRules): delete, upper or
// lower case, no punctuation, one line, a bulleted list. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class EnglishEditCommand {
 public:
  enum Kind : std::uint8_t { fixTypos, toEnglish, toJapanese, shorten, polite, casual, bullets, email, explain };

  constexpr EnglishEditCommand(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Kind() const { return kind_; }          // NOLINT(google-explicit-constructor)

  // Lower case, ASCII letters, digits and single spaces, without polite openers and closers.
  static std::string normalize(std::string_view instruction);
  // The edit an instruction names, or none.
  static std::optional<EnglishEditCommand> parse(std::string_view instruction);

 private:
  Kind kind_;
};

class EnglishEditRules {
 public:
  EnglishEditRules() = delete;

  // The edited selection, or none when the instruction needs a model (or the list rule declines). An
  // empty result is an answer (a deletion).
  static std::optional<std::string> apply(std::string_view instruction, std::string_view selection);
  // The text as "- " lines, or none when it does not read as a list.
  static std::optional<std::string> bullets(std::string_view text);
};

}  // namespace koravo
