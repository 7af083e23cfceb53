/*
 * Turns tokenized Japanese text into lower-case ASCII readings and joins them into a comparison
 * key. A token's transcription first has its small tsu folded, while a token without one supplies
 * its own text; both then pass through normalizedReading, which tries a byte-level path for ASCII
 * and macron vowels before ICU. A small tsu can end one token or be a token by itself, so the main
 * loop carries it forward to a later token. romajiKey goes round the tokenizer when the text has
 * no kana or kanji.
 */
#include "KoravoCore/text/romaji_reading.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/japanese_script.h"
#include "KoravoCore/text/utf8.h"

namespace koravo::text {
namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A small tsu in the middle of a transcription doubles the consonant after it.
std::string foldSmallTsu(const std::string& transcription) {
  if (transcription.find("~tsu") == std::string::npos) return transcription;
  static const FixedPattern beforeCh(u"~tsu(?=ch)");
  static const FixedPattern beforeConsonant(u"~tsu([bcdfghjklmnpqrstvwxyz])");
  // The "ch" case has to run first because it doubles as "t": "ma~tsucha" becomes "matcha", where
  // the general pattern would give "maccha".
  icu::UnicodeString s = beforeCh.replaceAll(icu::UnicodeString::fromUTF8(transcription), u"t");
  s = beforeConsonant.replaceAll(s, u"$1$1");
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Needs a non-empty reading, since front() on an empty string is undefined; the caller has skipped
// empty ones by then.
bool startsWithVowel(const std::string& reading) {
  const char c = reading.front();
  return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o';
}

// The plain vowel of a lower-case macron vowel (ā ī ū ē ō) written as the two UTF-8 bytes `lead`,
// `trail`; 0 for any other pair. Transcriptions hold only these besides ASCII.
char macronVowel(unsigned char lead, unsigned char trail) {
  // The trail byte 0xAB ends both ī and ū, so the lead byte has to be told apart first.
  if (lead == 0xC4) {
    if (trail == 0x81) return 'a';
    if (trail == 0x93) return 'e';
    if (trail == 0xAB) return 'i';
  } else if (lead == 0xC5) {
    if (trail == 0x8D) return 'o';
    if (trail == 0xAB) return 'u';
  }
  return 0;
}

// ASCII with macron vowels folds without ICU; nullopt for anything else.
std::optional<std::string> foldedWithoutIcu(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      if (isAsciiAlnum(raw[i])) out.push_back(asciiLower(raw[i]));
      continue;
    }
    const char vowel = i + 1 < raw.size() ? macronVowel(c, static_cast<unsigned char>(raw[i + 1])) : 0;
    // The partial result is dropped and the caller folds the whole input again through ICU, as
    // happens for a capital "Ō" or a kanji.
    if (!vowel) return std::nullopt;
    out.push_back(vowel);
    ++i;
  }
  return out;
}

}  // namespace

std::string normalizedReading(std::string_view raw) {
  if (std::optional<std::string> folded = foldedWithoutIcu(raw)) return std::move(*folded);
  std::string out;
  UErrorCode status = U_ZERO_ERROR;
  static const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (!nfkd) std::abort();
  status = U_ZERO_ERROR;
  // Decomposition splits accents from their letters and maps full-width forms to ASCII, so the
  // filter below keeps the "e" of "é". A letter with no decomposition, such as "ø", is lost whole.
  icu::UnicodeString decomposed = nfkd->normalize(icu::UnicodeString::fromUTF8(raw), status);
  decomposed.foldCase();
  for (int32_t i = 0; i < decomposed.length(); ++i) {
    const char16_t c = decomposed.charAt(i);
    if (c < 0x80 && isAsciiAlnum(static_cast<char>(c))) out.push_back(asciiLower(static_cast<char>(c)));
  }
  return out;
}

std::vector<ReadingToken> kanaToRomaji(std::u16string_view text, const JapaneseTokenizer& tokenizer) {
  return kanaToRomaji(text, tokenizer.tokenize(text));
}

std::vector<ReadingToken> kanaToRomaji(std::u16string_view text, const std::vector<JapaneseToken>& tokens) {
  std::vector<ReadingToken> out;
  // Where a pending lone small tsu began; npos when none is pending.
  constexpr std::size_t kNone = std::u16string_view::npos;
  std::size_t standaloneTsuStart = kNone;
  bool trailingTsu = false;
  for (const JapaneseToken& token : tokens) {
    if (token.transcription && *token.transcription == "~tsu") {
      // In a run of lone small tsu tokens the first one's offset is kept, so the next token's
      // range covers the run.
      if (standaloneTsuStart == kNone) standaloneTsuStart = token.begin;
      continue;
    }
    std::string raw;
    bool notesTrailingTsu = false;
    if (token.transcription) {
      raw = foldSmallTsu(*token.transcription);
      if (raw.ends_with("~tsu")) {
        // The mark is cut off before normalizing, which would otherwise strip only "~" and leave
        // "tsu" in the reading. "a~tsu" followed by "ta" gives "a" and "tta".
        raw.resize(raw.size() - 4);
        notesTrailingTsu = true;
      }
    } else {
      raw = fromUtf16(text.substr(token.begin, token.end - token.begin));
    }
    std::string reading = normalizedReading(raw);
    if (reading.empty()) {
      // A token without a reading, such as punctuation, breaks the link, so a small tsu before it
      // doubles nothing after it.
      standaloneTsuStart = kNone;
      trailingTsu = false;
      continue;
    }
    const bool pendingTsu = standaloneTsuStart != kNone || trailingTsu;
    // Before a vowel there is nothing to double: the small tsu leaves the reading, though a lone
    // one still counts in the token's range.
    if (pendingTsu && !startsWithVowel(reading)) {
      const char doubled = reading.starts_with("ch") ? 't' : reading.front();
      reading = std::string(1, doubled) + reading;
    }
    // Only a lone small tsu moves the start back; a trailing one already lies inside the previous
    // token's range.
    const std::size_t begin = standaloneTsuStart != kNone ? standaloneTsuStart : token.begin;
    out.push_back(ReadingToken{begin, token.end, std::move(reading)});
    standaloneTsuStart = kNone;
    trailingTsu = notesTrailingTsu;
  }
  return out;
}

std::vector<ReadingToken> kanaToRomaji(std::string_view utf8, const JapaneseTokenizer& tokenizer) {
  return kanaToRomaji(std::u16string_view(toUtf16(utf8)), tokenizer);
}

std::string romajiKey(std::u16string_view text, const JapaneseTokenizer& tokenizer) {
  // Without kana or kanji no token has a transcription, and the tokens' folded texts joined are the
  // whole text folded: Latin names need no tokenizer.
  if (!containsKanaOrKanji(text)) return normalizedReading(fromUtf16(text));
  std::string key;
  for (const ReadingToken& token : kanaToRomaji(text, tokenizer)) key += token.reading;
  return key;
}

std::string romajiKey(std::string_view utf8, const JapaneseTokenizer& tokenizer) {
  return romajiKey(std::u16string_view(toUtf16(utf8)), tokenizer);
}

}  // namespace koravo::text
