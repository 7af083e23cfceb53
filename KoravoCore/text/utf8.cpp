/*
 * Converts between UTF-8, UTF-16 and code points, and measures or cuts text by bytes, UTF-16 units
 * or grapheme clusters. Decoding, apart from the validity check, goes through nextCodePoint or
 * ICU's fromUTF8, so malformed input turns into U+FFFD instead of stopping the work. The grapheme
 * functions all read one list of byte boundaries from graphemeBoundaries, which has a short path
 * for ASCII and otherwise uses a break iterator kept per thread.
 */
#include "KoravoCore/text/utf8.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace koravo::text {
namespace {

// Decodes one code point at `i`, advancing it; malformed input yields U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  UChar32 c = 0;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return static_cast<char32_t>(c);
}

// One character break iterator per thread: creating one costs more than most texts take to walk.
icu::BreakIterator* characterBreaks() {
  thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A failed creation is kept as null for the rest of the thread and not tried again, so the
    // caller has to test for it.
    return U_SUCCESS(status) ? std::move(it) : nullptr;
  }();
  return iterator.get();
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Returns the byte offsets of all cluster boundaries, starting with 0 and ending with the text's
// size; neighbouring entries enclose one cluster. Empty text gives just the 0, so the list is
// never empty.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
  std::vector<std::size_t> bytes{0};
  if (utf8.empty()) return bytes;
  // In ASCII every character stands alone except CR LF, which is one.
  if (isAscii(utf8)) {
    bytes.reserve(utf8.size() + 1);
    for (std::size_t i = 1; i < utf8.size(); ++i) {
      // "a\r\nb" gives 0, 1, 3, 4: no boundary falls between CR and LF.
      if (utf8[i - 1] != '\r' || utf8[i] != '\n') bytes.push_back(i);
    }
    bytes.push_back(utf8.size());
    return bytes;
  }
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  icu::BreakIterator* it = characterBreaks();
  if (it == nullptr) {
    // Without ICU data, fall back to code points.
    std::size_t i = 0;
    while (i < utf8.size()) {
      nextCodePoint(utf8, i);
      bytes.push_back(i);
    }
    return bytes;
  }
  it->setText(u);
  // Map UTF-16 boundaries back to byte offsets by walking both encodings together.
  std::size_t byte = 0;
  int32_t unit = 0;
  // Setting the text puts the iterator at 0, which the list already holds, so the first next()
  // gives the end of the first cluster.
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    while (unit < b && byte < utf8.size()) {
      char32_t cp = nextCodePoint(utf8, byte);
      // Code points above U+FFFF take two UTF-16 units, and counting them so keeps `unit` in step
      // with the iterator. For "😀a" the boundaries 2 and 3 become bytes 4 and 5.
      unit += cp > 0xFFFF ? 2 : 1;
    }
    bytes.push_back(byte);
  }
  return bytes;
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // The byte count is enough room, since no code point takes more UTF-16 units than UTF-8 bytes.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = nextCodePoint(utf8, i);
    if (cp > 0xFFFF) {
      // Taking off 0x10000 leaves 20 bits, ten for each surrogate: U+1F600 gives 0xF600, hence
      // 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view utf16) {
  std::u32string cps;
  cps.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char16_t u = utf16[i];
    // A high surrogate counts as half of a pair only if a low one follows; the bounds test comes
    // first so that a high one at the very end is not read past.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cps.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      cps.push_back(0xFFFD);  // lone surrogate
    } else {
      cps.push_back(u);
    }
  }
  return fromCodePoints(cps);
}

std::u32string toCodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) out.push_back(nextCodePoint(utf8, i));
  return out;
}

std::string fromCodePoint(char32_t cp) {
  std::string out;
  // Surrogates and values above U+10FFFF have no valid UTF-8 form, so they are replaced before the
  // length is chosen.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+3042 becomes E3 81 82.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::string fromCodePoints(std::u32string_view codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t cp : codePoints) out += fromCodePoint(cp);
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(bytes.size());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  while (i < n) {
    UChar32 c = 0;
    // Unlike the decoder above, this macro reports malformed input as a negative value, so a
    // genuine U+FFFD in the text still passes as valid.
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// One less than the number of boundaries, which cannot go below zero because the list always holds
// the leading 0.
std::size_t graphemeCount(std::string_view utf8) { return graphemeBoundaries(utf8).size() - 1; }

std::vector<std::string> graphemes(std::string_view utf8) {
  auto b = graphemeBoundaries(utf8);
  std::vector<std::string> out;
  out.reserve(b.size());
  for (std::size_t i = 1; i < b.size(); ++i) out.emplace_back(utf8.substr(b[i - 1], b[i] - b[i - 1]));
  return out;
}

std::string graphemePrefix(std::string_view utf8, std::size_t count) {
  auto b = graphemeBoundaries(utf8);
  // For "abc" the boundaries are 0 to 3: a count of 2 cuts at byte 2, and a count of 3 returns the
  // whole text.
  if (count + 1 >= b.size()) return std::string(utf8);
  return std::string(utf8.substr(0, b[count]));
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size()) units += nextCodePoint(utf8, i) > 0xFFFF ? 2 : 1;
  return units;
}

// Decodes from the start until enough units are counted, so the cost grows with the offset. In
// "é😀", offset 2 falls inside the pair and yields byte 6, the end of the emoji.
std::size_t byteOffsetForUtf16Offset(std::string_view utf8, std::size_t utf16Offset) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size() && units < utf16Offset) units += nextCodePoint(utf8, i) > 0xFFFF ? 2 : 1;
  return i;
}

// A byte offset inside a character counts that character in full: offset 1 in "é" gives 1.
std::size_t utf16OffsetForByteOffset(std::string_view utf8, std::size_t byteOffset) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size() && i < byteOffset) units += nextCodePoint(utf8, i) > 0xFFFF ? 2 : 1;
  return units;
}

// The text is decoded and encoded again, so malformed bytes in the middle also come back as
// U+FFFD.
std::string trimmed(std::string_view utf8) {
  auto cps = toCodePoints(utf8);
  std::size_t begin = 0, end = cps.size();
  while (begin < end && u_isUWhiteSpace(static_cast<UChar32>(cps[begin]))) ++begin;
  while (end > begin && u_isUWhiteSpace(static_cast<UChar32>(cps[end - 1]))) --end;
  return fromCodePoints(std::u32string_view(cps).substr(begin, end - begin));
}

std::string trimmedSpacesAndTabs(std::string_view utf8) {
  // Line breaks are control characters or separators of another category, so trimming stops at
  // them even when more spaces lie beyond.
  return trimmedBy(utf8, [](char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; });
}

std::string joined(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace koravo::text
