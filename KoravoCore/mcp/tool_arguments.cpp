/*
 * Checks the arguments of the list tools and cuts a list into pages that fit a byte budget.
 * listPage rejects unknown keys, reads offset and limit through paginationValue, then asks
 * objectAt for one object at a time until the limit or the budget is reached. listReply turns that
 * page into the reply and works out where the next one starts. Bad arguments are thrown as
 * DictionarySocket::Failure.
 */
#include "KoravoCore/mcp/tool_arguments.h"

#include <algorithm>
#include <string_view>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/mcp_json.h"

namespace koravo::mcp {

long long paginationValue(const char* key, long long fallback, const nlohmann::json& arguments) {
    const auto found = arguments.find(key);
    if (found == arguments.end()) {
        return fallback;
    }
    const auto value = nonNegativeInt32(*found);
    if (!value) {
        throw DictionarySocket::Failure("Invalid pagination");
    }
    return *value;
}

bool hasOnlyKeys(const nlohmann::json& arguments, std::initializer_list<const char*> allowed) {
    for (const auto& [key, value] : arguments.items()) {
        // Wrapping name in a string_view compares the characters, not the pointers. An empty
        // object passes.
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return key == std::string_view(name); })) {
            return false;
        }
    }
    return true;
}

ListPage listPage(const nlohmann::json& arguments, std::size_t count,
                  const std::function<nlohmann::json(std::size_t)>& objectAt, std::size_t budget,
                  const char* tooLarge) {
    if (!hasOnlyKeys(arguments, {"offset", "limit"})) {
        throw DictionarySocket::Failure("Unknown argument");
    }
    ListPage page;
    page.offset = paginationValue("offset", 0, arguments);
    const long long limit = paginationValue("limit", 100, arguments);
    if (limit < 1 || limit > 100) {
        throw DictionarySocket::Failure("limit must be 1...100");
    }
    // An offset past the end gives an empty page, not an error. With start at most count and limit
    // at most 100, the sum below cannot wrap in practice.
    const std::size_t start = std::min(static_cast<std::size_t>(page.offset), count);
    const std::size_t end = std::min(count, start + static_cast<std::size_t>(limit));
    std::size_t taken = 0;
    for (std::size_t i = start; i < end; ++i) {
        nlohmann::json object = objectAt(i);
        // Measured as it will be sent (slashes escaped), so an accepted page never exceeds the frame.
        const std::size_t size = compactJSON(object).size();
        if (size > budget) {
            throw DictionarySocket::Failure(tooLarge);
        }
        // The extra 1 added to taken below is the comma between objects. With a budget of 100 and
        // sizes 40, 40 and 30, taken goes 0, 41, 82; then 82 + 30 is over, so the page has two
        // items.
        if (taken + size > budget) {
            break;
        }
        page.items.push_back(std::move(object));
        taken += size + 1;
    }
    return page;
}

nlohmann::json listReply(const std::string& revision, ListPage page, std::size_t total) {
    const long long count = static_cast<long long>(total);
    // Must be computed before page.items is moved from below. Offset 0 with 100 items of 120 gives
    // 100; the next page adds 20, reaches 120 and yields null.
    const long long next = page.offset + static_cast<long long>(page.items.size());
    return nlohmann::json{{"revision", revision},
                          {"entries", std::move(page.items)},
                          {"total", count},
                          {"nextOffset", next < count ? nlohmann::json(next) : nlohmann::json(nullptr)}};
}

}  // namespace koravo::mcp
