#pragma once
// The JSON writing both MCP executables share: compact, keys sorted, forward slashes escaped.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace koravo::mcp {

// Throws nlohmann::json::exception when a string is not valid UTF-8.
std::string compactJSON(const nlohmann::json& value);

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);

// SHA-256 of bytes given piece by piece, so a digest over a long joined text needs no copy of it, and
// what was given so far can be digested with different endings.
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256& other);
    ~Sha256();

    void update(std::string_view bytes);
    // sha256Hex of everything given so far followed by `ending`; the digest goes on from what was given.
    std::string hexWith(std::string_view ending) const;

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// A JSON number that is not a Boolean, is finite and whole, in 0...2147483647.
std::optional<long long> nonNegativeInt32(const nlohmann::json& value);

}  // namespace koravo::mcp
