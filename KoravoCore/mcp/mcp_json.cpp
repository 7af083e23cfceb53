/*
 * Writes JSON in one fixed form, computes SHA-256 digests through OpenSSL and reads whole numbers
 * from JSON values. The fixed form matters because the digests are taken over the text, where
 * equal values must give equal bytes.
 */
#include "KoravoCore/mcp/mcp_json.h"

#include <array>
#include <cmath>

#include <openssl/evp.h>

namespace koravo::mcp {

std::string compactJSON(const nlohmann::json& value) {
    // object_t is a std::map, so keys come out sorted at every level.
    const std::string plain = value.dump();
    std::string escaped;
    escaped.reserve(plain.size() + plain.size() / 16);
    // A slash can only occur inside a string in JSON text, so escaping every one is exact.
    for (const char c : plain) {
        if (c == '/') {
            escaped += "\\/";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Owns the OpenSSL context. Copying is deleted because two owners would free the same context
// twice.
struct Sha256::Context {
    Context() : digest(EVP_MD_CTX_new()) {}
    ~Context() { EVP_MD_CTX_free(digest); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    EVP_MD_CTX* digest;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) { EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr); }

// The new object gets a context of its own and then the state, so both can go on separately.
Sha256::Sha256(const Sha256& other) : context_(std::make_unique<Context>()) {
    EVP_MD_CTX_copy_ex(context_->digest, other.context_->digest);
}

Sha256& Sha256::operator=(const Sha256& other) {
    if (this != &other) {
        EVP_MD_CTX_copy_ex(context_->digest, other.context_->digest);
    }
    return *this;
}

// Defined here because unique_ptr needs the complete Context to delete it, and the header only
// declares it.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()); }

// Finishing ends a context for further updates, so a copy is finished and this object can still
// take more bytes.
std::string Sha256::hexWith(std::string_view ending) const {
    Sha256 finished(*this);
    finished.update(ending);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(finished.context_->digest, digest.data(), &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0xa3 becomes "a3".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

std::string sha256Hex(const std::string& bytes) { return Sha256().hexWith(bytes); }

std::optional<long long> nonNegativeInt32(const nlohmann::json& value) {
    constexpr long long kMax = 2'147'483'647;
    // Tested first because is_number_integer is also true for unsigned values; comparing before
    // the cast keeps a huge number from turning negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        return number <= static_cast<unsigned long long>(kMax) ? std::optional<long long>(static_cast<long long>(number)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<long long>();
        return number >= 0 && number <= kMax ? std::optional<long long>(number) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A float passes only when whole: 5.0 gives 5, 5.5 gives nullopt.
        if (!std::isfinite(number) || std::round(number) != number || number < 0 || number > static_cast<double>(kMax)) {
            return std::nullopt;
        }
        return static_cast<long long>(number);
    }
    return std::nullopt;
}

}  // namespace koravo::mcp
