// Whether dictated text needs a space before it so that it does not run into the text already in the
// field: Latin-script text after a word, a number or closing punctuation gets one; Japanese never does.
#pragma once

#include <optional>
#include <string_view>

namespace koravo {

// What stands before the caret of an empty field, or of a caret at the start of the text.
inline constexpr char32_t kStartOfField = U'\0';

// Letters and digits of scripts written with spaces between words, and closing punctuation (".", ",",
// "!", "?", ":", ";", "%", "…", closing brackets and quotes). Straight quotes open as often as they close
// and do not count; wide characters (kana, kanji, "。", "」", fullwidth forms) carry their own spacing.
bool endsAWord(char32_t c);

// Text whose first letter is of the Latin script (not its fullwidth forms), or without letters and
// starting with a digit; text that begins with white space or punctuation other than an opening bracket
// or quote (", and then") attaches to what stands before it.
bool isLatinScriptText(std::string_view utf8);

// One space goes before `text` when it is inserted right after `before`.
bool needsLeadingSpace(char32_t before, std::string_view text);

// The character (the first scalar of the grapheme cluster) before a caret at `location`, in UTF-16 units
// of `value`: kStartOfField at the start; none when the caret lies outside the text.
std::optional<char32_t> characterBeforeCaret(std::string_view value, long location);

// The character that ends `utf8`, kStartOfField for an empty text.
char32_t lastCharacter(std::string_view utf8);

}  // namespace koravo
