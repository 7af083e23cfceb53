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
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return key == std::string_view(name); })) {
            return false;
        }
    }
    return true;
}

}  // namespace koravo::mcp
