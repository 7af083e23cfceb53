#pragma once
// The JSON writing both MCP executables share: compact, keys sorted, forward slashes escaped.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace koravo::mcp {

// Throws nlohmann::json::exception when a string is not valid UTF-8.
std::string compactJSON(const nlohmann::json& value);

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);

// A JSON number that is not a Boolean, is finite and whole, in 0...2147483647.
std::optional<long long> nonNegativeInt32(const nlohmann::json& value);

}  // namespace koravo::mcp
