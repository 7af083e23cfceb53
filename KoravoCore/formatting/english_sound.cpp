#include "KoravoCore/formatting/english_sound.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "KoravoCore/formatting/english_text_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isLetterOrNumber(UChar32 c) {
  return u_isUAlphabetic(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

void replaceAll(std::u32string& text, std::u32string_view from, std::u32string_view to) {
  std::u32string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, from.size(), from) == 0) {
      out.append(to);
      i += from.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  text = std::move(out);
}

void replacePrefix(std::u32string& text, std::u32string_view prefix, std::u32string_view to) {
  if (text.starts_with(prefix)) text.replace(0, prefix.size(), to);
}

bool isVowel(char32_t c) { return c == U'a' || c == U'e' || c == U'i' || c == U'o' || c == U'u'; }

}  // namespace

std::string EnglishSound::compact(std::string_view text) {
  std::string out;
  if (isAscii(text)) {
    for (char c : text) {
      if (isAsciiLetterOrDigit(c)) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
  }
  // Whole characters are kept or dropped, so a letter keeps its combining marks.
  const icu::UnicodeString lower = english_detail::lowerCased(english_detail::toUnicode(text));
  icu::UnicodeString kept;
  for (int32_t at = 0; at < lower.length();) {
    const int32_t next = english_detail::nextCharacterBoundary(lower, at);
    if (isLetterOrNumber(lower.char32At(at))) kept.append(lower, at, next - at);
    at = next;
  }
  return english_detail::toUtf8(kept);
}

std::string EnglishSound::fold(std::string_view text) {
  std::u32string key = text::toCodePoints(compact(text));
  if (key.starts_with(U"kn") || key.starts_with(U"gn") || key.starts_with(U"pn")) key.replace(0, 2, U"n");
  replacePrefix(key, U"wr", U"r");
  replacePrefix(key, U"wh", U"w");
  replacePrefix(key, U"ps", U"s");
  replaceAll(key, U"ph", U"f");
  replaceAll(key, U"ck", U"k");
  replaceAll(key, U"qu", U"kw");
  // "X" stands in for both "ch" and "sh" until the single-letter folds are done; compact text is
  // lower-case, so no input holds it.
  replaceAll(key, U"ch", U"X");
  replaceAll(key, U"sh", U"X");
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == U'c' && i + 1 < key.size() && (key[i + 1] == U'e' || key[i + 1] == U'i' || key[i + 1] == U'y')) {
      key[i] = U's';
    }
  }
  replaceAll(key, U"c", U"k");
  replaceAll(key, U"q", U"k");
  replaceAll(key, U"x", U"ks");
  replaceAll(key, U"z", U"s");
  replaceAll(key, U"y", U"i");
  replaceAll(key, U"X", U"x");
  key.erase(std::unique(key.begin(), key.end()), key.end());
  return text::fromCodePoints(key);
}

std::string EnglishSound::skeleton(std::string_view key) {
  const std::u32string characters = text::toCodePoints(key);
  std::u32string out;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    char32_t c = characters[i];
    if (i > 0 && (isVowel(c) || c == U'h')) continue;
    switch (c) {
      case U'b': c = U'p'; break;
      case U'd': c = U't'; break;
      case U'g': c = U'k'; break;
      case U'v': c = U'f'; break;
      default: break;
    }
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return text::fromCodePoints(out);
}

double EnglishSound::distance(std::string_view a, std::string_view b) {
  const std::u32string x = text::toCodePoints(a);
  const std::u32string y = text::toCodePoints(b);
  if (x.empty()) return static_cast<double>(y.size());
  if (y.empty()) return static_cast<double>(x.size());
  std::vector<double> previous(y.size() + 1);
  std::vector<double> current(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) previous[j] = static_cast<double>(j);
  for (std::size_t i = 1; i <= x.size(); ++i) {
    current[0] = static_cast<double>(i);
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const char32_t p = x[i - 1];
      const char32_t q = y[j - 1];
      const double substitution = p == q ? 0.0 : (isVowel(p) && isVowel(q) ? 0.5 : 1.0);
      current[j] = std::min({previous[j] + 1.0, current[j - 1] + 1.0, previous[j - 1] + substitution});
    }
    std::swap(previous, current);
  }
  return previous[y.size()];
}

}  // namespace koravo
