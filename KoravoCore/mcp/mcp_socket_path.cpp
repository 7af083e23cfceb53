#include "KoravoCore/mcp/mcp_socket_path.h"

#include <algorithm>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/settings/build_variant.h"

namespace koravo::mcp {

bool containsArgument(std::string_view text, const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), text) != arguments.end();
}

std::string mcpSocketPath(const std::vector<std::string>& arguments) {
    const auto socket = std::find(arguments.begin(), arguments.end(), "--socket");
    if (socket != arguments.end() && socket + 1 != arguments.end()) {
        return *(socket + 1);
    }
    // The helper looks where the application built with it listens: a development or preview build
    // serves the preview socket, so the helper of the same build must find it without being told.
    return DictionarySocket::defaultPath(containsArgument("--preview", arguments) || isPreviewBuild());
}

}  // namespace koravo::mcp
