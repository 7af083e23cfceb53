#include "KoravoCore/mcp/mcp_socket_path.h"

#include <algorithm>

#include "KoravoCore/mcp/dictionary_socket.h"

namespace koravo::mcp {

bool containsArgument(std::string_view text, const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), text) != arguments.end();
}

std::string mcpSocketPath(const std::vector<std::string>& arguments) {
    const auto socket = std::find(arguments.begin(), arguments.end(), "--socket");
    if (socket != arguments.end() && socket + 1 != arguments.end()) {
        return *(socket + 1);
    }
    return DictionarySocket::defaultPath(containsArgument("--preview", arguments));
}

}  // namespace koravo::mcp
