/*
 * Makes, reads and writes the 16-byte identifiers of dictionary entries as the usual 36-character
 * text with dashes; parse gives nothing for text in another form.
 */
#include "KoravoCore/mcp/dictionary_entry.h"

#include <random>

namespace koravo {

Uuid Uuid::random() {
    std::random_device device;
    Uuid value;
    for (auto& byte : value.bytes_) {
        byte = static_cast<unsigned char>(device() & 0xff);
    }
    // Marks a version 4 UUID: the top half of byte 6 becomes 4 and the top two bits of byte 8
    // become 10, so 0xAB turns into 0x4B here and 0xFF into 0xBF below.
    value.bytes_[6] = static_cast<unsigned char>((value.bytes_[6] & 0x0f) | 0x40);
    value.bytes_[8] = static_cast<unsigned char>((value.bytes_[8] & 0x3f) | 0x80);
    return value;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Uuid value;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Reading i + 1 stays inside the text, because each group between the dashes has an even
        // length: 8, 4, 4, 4 and 12.
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        value.bytes_[byte++] = static_cast<unsigned char>(high * 16 + low);
        i += 2;
    }
    return value;
}

std::string Uuid::toString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kHex[bytes_[i] >> 4];
        text += kHex[bytes_[i] & 0x0f];
    }
    return text;
}

}  // namespace koravo
