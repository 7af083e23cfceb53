// Takes hesitation words (um, uh, erm, hm, er and their drawn-out forms) and the comma-enclosed asides
// "like" and "you know" out of an English transcript, repairing commas, spaces and capitals around them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace koravo {

class EnglishFillers {
 public:
  EnglishFillers() = delete;

  // Never fails. The result is trimmed of white space and line breaks at both ends; at most 64 words
  // are taken out, so later ones in a longer run of fillers stay.
  static std::string remove(std::string_view text);

  // After one of these words, a comma that stood before a removed filler goes too ("the, um, cat").
  static const std::array<std::string_view, 58> functionWords;
};

}  // namespace koravo
