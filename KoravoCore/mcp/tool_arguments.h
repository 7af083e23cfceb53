#pragma once
// Argument checks and list pages shared by the dictionary and link tools.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace koravo::mcp {

// The integer under `key`, or `fallback` when absent; throws "Invalid pagination" for anything
// but a whole, non-Boolean number in 0...2147483647.
long long paginationValue(const char* key, long long fallback, const nlohmann::json& arguments);

// True when every key of `arguments` is one of `allowed`.
bool hasOnlyKeys(const nlohmann::json& arguments, std::initializer_list<const char*> allowed);

// One page of the list tools: reads "offset" and "limit" (only those keys; limit 1...100), then takes
// the objects from `offset` on while their compact JSON fits `budget`. An object that could never fit
// fails with `tooLarge`, since an empty page would never advance a client paging by nextOffset.
struct ListPage {
    long long offset = 0;
    nlohmann::json items = nlohmann::json::array();
};
ListPage listPage(const nlohmann::json& arguments, std::size_t count,
                  const std::function<nlohmann::json(std::size_t)>& objectAt, std::size_t budget,
                  const char* tooLarge);

// A list tool's reply: the page under "entries" with the snapshot's revision, the whole count and where the
// next page starts (null after the last one).
nlohmann::json listReply(const std::string& revision, ListPage page, std::size_t total);

}  // namespace koravo::mcp
