/*
 * Validates words and builds the key for comparing them, using ICU on text converted from UTF-8.
 * checkedWord trims first and measures the trimmed text, returning it otherwise unchanged.
 * caseWidthFolded folds width, then case, and its result is meant for comparison, since the
 * original spelling is lost.
 */
#include "KoravoCore/mcp/mcp_text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

namespace koravo::mcp {

namespace {

// The format category includes invisible characters such as U+200B and the joiner U+200D, so an
// emoji sequence built with joiners is refused as well.
bool hasControlCharacter(std::string_view text) {
    for (const char32_t c : koravo::text::toCodePoints(text)) {
        const auto type = u_charType(static_cast<UChar32>(c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
            return true;
        }
    }
    return false;
}

// U+3000 is the ideographic space, which NFKC turns into a plain space; the range is the Halfwidth
// and Fullwidth Forms block.
bool isWidthVariant(UChar32 c) { return c == 0x3000 || (c >= 0xFF00 && c <= 0xFFEF); }

// Full-width Latin and half-width kana (with their voicing marks) are mapped to their usual
// forms by compatibility normalisation of those runs only, so no other character changes.
icu::UnicodeString widthFolded(const icu::UnicodeString& text) {
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    int32_t i = 0;
    while (i < text.length()) {
        const UChar32 c = text.char32At(i);
        // When ICU gave no normaliser, each character is copied as it is and nfkc is never
        // dereferenced.
        if (!isWidthVariant(c) || U_FAILURE(status)) {
            result.append(c);
            i += U16_LENGTH(c);
            continue;
        }
        const int32_t start = i;
        while (i < text.length() && isWidthVariant(text.char32At(i))) {
            i += U16_LENGTH(text.char32At(i));
        }
        UErrorCode runStatus = U_ZERO_ERROR;
        const icu::UnicodeString run = nfkc->normalize(text.tempSubStringBetween(start, i), runStatus);
        result.append(U_SUCCESS(runStatus) ? run : text.tempSubStringBetween(start, i));
    }
    // A half-width voicing mark may follow a full-width kana: compose the pair.
    UErrorCode composeStatus = U_ZERO_ERROR;
    // NFKC turns the half-width mark U+FF9E into the combining U+3099, and NFC joins it to a
    // preceding U+30AB as U+30AC. This pass covers the whole text, so "e" followed by U+0301 is
    // composed too.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(composeStatus);
    if (U_SUCCESS(composeStatus)) {
        icu::UnicodeString composed = nfc->normalize(result, composeStatus);
        if (U_SUCCESS(composeStatus)) {
            return composed;
        }
    }
    return result;
}

}  // namespace

std::optional<std::string> checkedWord(std::string_view text) {
    std::string word = koravo::text::trimmed(text);
    // The cheap byte limit comes first, so graphemes are counted in at most 1,000 bytes.
    if (word.size() > kMaxWordBytes) {
        return std::nullopt;
    }
    const std::size_t count = koravo::text::graphemeCount(word);
    if (count == 0 || count > kMaxWordCharacters || hasControlCharacter(word)) {
        return std::nullopt;
    }
    return word;
}

std::string caseWidthFolded(std::string_view text) {
    icu::UnicodeString value = koravo::text::toUnicodeString(text);
    value = widthFolded(value);
    // Default folding has no Turkic rule, so "I" becomes "i" whatever the user's language.
    value.foldCase(U_FOLD_CASE_DEFAULT);
    return koravo::text::toUtf8(value);
}

}  // namespace koravo::mcp
