#pragma once
// Argument checks shared by the dictionary and link tools.

#include <initializer_list>

#include <nlohmann/json.hpp>

namespace koravo::mcp {

// The integer under `key`, or `fallback` when absent; throws "Invalid pagination" for anything
// but a whole, non-Boolean number in 0...2147483647.
long long paginationValue(const char* key, long long fallback, const nlohmann::json& arguments);

// True when every key of `arguments` is one of `allowed`.
bool hasOnlyKeys(const nlohmann::json& arguments, std::initializer_list<const char*> allowed);

}  // namespace koravo::mcp
