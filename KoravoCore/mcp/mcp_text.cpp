#include "KoravoCore/mcp/mcp_text.h"

#include <memory>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "KoravoCore/text/utf8.h"

namespace koravo::mcp {

namespace {

constexpr std::size_t kMaxWordCharacters = 200;

bool hasControlCharacter(std::string_view text) {
    for (const char32_t c : koravo::text::toCodePoints(text)) {
        const auto type = u_charType(static_cast<UChar32>(c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
            return true;
        }
    }
    return false;
}

const icu::Transliterator* widthFolder() {
    // One per thread: a transliterator is not meant to be shared between threads.
    thread_local std::unique_ptr<icu::Transliterator> folder = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(
            icu::Transliterator::createInstance("Fullwidth-Halfwidth", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return folder.get();
}

}  // namespace

std::optional<std::string> checkedWord(std::string_view text) {
    std::string word = koravo::text::trimmed(text);
    const std::size_t count = koravo::text::graphemeCount(word);
    if (count == 0 || count > kMaxWordCharacters || hasControlCharacter(word)) {
        return std::nullopt;
    }
    return word;
}

std::string caseWidthFolded(std::string_view text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (const auto* folder = widthFolder()) {
        folder->transliterate(value);
    }
    value.foldCase(U_FOLD_CASE_DEFAULT);
    std::string result;
    value.toUTF8String(result);
    return result;
}

}  // namespace koravo::mcp
