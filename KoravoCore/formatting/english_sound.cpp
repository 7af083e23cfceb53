#include "KoravoCore/formatting/english_sound.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "KoravoCore/formatting/english_text_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

using english_detail::isAscii;
using english_detail::isLetterOrNumber;

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Plain left-to-right replacement of every occurrence; nothing is allocated when `from` does not occur.
// Every folded spelling is ASCII, and in UTF-8 an ASCII byte is always a whole character, so working on
// the bytes replaces exactly what a character-wise replacement would.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;
  for (; at != std::string::npos; at = text.find(from, copied)) {
    out.append(text, copied, at - copied).append(to);
    copied = at + from.size();
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

void replacePrefix(std::string& text, std::string_view prefix, std::string_view to) {
  if (!text.starts_with(prefix)) return;
  std::string out;
  out.reserve(text.size());
  out.append(to).append(text, prefix.size(), std::string::npos);
  text = std::move(out);
}

std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// Every run of one repeated character becomes one character (whole UTF-8 sequences are compared).
void collapseRuns(std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::string_view previous;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::min(utf8SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    const std::string_view character(text.data() + at, length);
    if (character != previous) out.append(character);
    previous = character;
    at += length;
  }
  text = std::move(out);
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
  std::string key = compact(text);
  replacePrefix(key, "kn", "n");
  replacePrefix(key, "gn", "n");
  replacePrefix(key, "pn", "n");
  replacePrefix(key, "wr", "r");
  replacePrefix(key, "wh", "w");
  replacePrefix(key, "ps", "s");
  replaceAll(key, "ph", "f");
  replaceAll(key, "ck", "k");
  replaceAll(key, "qu", "kw");
  // "X" stands in for both "ch" and "sh" until the single-letter folds are done; compact text is
  // lower-case, so no input holds it.
  replaceAll(key, "ch", "X");
  replaceAll(key, "sh", "X");
  for (std::size_t i = 0; i + 1 < key.size(); ++i) {
    if (key[i] == 'c' && (key[i + 1] == 'e' || key[i + 1] == 'i' || key[i + 1] == 'y')) key[i] = 's';
  }
  replaceAll(key, "c", "k");
  replaceAll(key, "q", "k");
  replaceAll(key, "x", "ks");
  replaceAll(key, "z", "s");
  replaceAll(key, "y", "i");
  replaceAll(key, "X", "x");
  collapseRuns(key);
  return key;
}

namespace {

template <class String, class Characters>
String skeletonOf(const Characters& characters) {
  String out;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    auto c = static_cast<typename String::value_type>(characters[i]);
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
  return out;
}

}  // namespace

std::string EnglishSound::skeleton(std::string_view key) {
  // Sound keys are ASCII: their bytes are their characters.
  if (isAscii(key)) return skeletonOf<std::string>(key);
  return text::fromCodePoints(skeletonOf<std::u32string>(text::toCodePoints(key)));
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
