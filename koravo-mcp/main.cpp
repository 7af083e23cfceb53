// koravo-mcp: the MCP server that coding assistants start. Speaks JSON-RPC on stdin/stdout and
// relays each tool call to the running app over its socket. Writes nothing to stderr.

#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "KoravoCore/mcp/app_client.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/mcp/mcp_line_reader.h"
#include "KoravoCore/mcp/mcp_session.h"
#include "KoravoCore/mcp/mcp_socket_path.h"

namespace {

void writeReply(const nlohmann::json& reply) {
    std::string line;
    try {
        line = koravo::mcp::compactJSON(reply);
    } catch (const std::exception&) {
        return;
    }
    line.push_back('\n');
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t count = write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A client that hangs up must not kill us in the middle of a reply.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::string socketPath = koravo::mcp::mcpSocketPath(arguments);

    koravo::mcp::McpSession session(
        [&socketPath](const std::string& request) { return koravo::mcp::requestApp(request, socketPath); });
    koravo::mcp::McpLineReader reader(
        [&session](const std::string& line) {
            if (const auto reply = session.handleMessage(line)) {
                writeReply(*reply);
            }
        },
        [] { writeReply(koravo::mcp::McpSession::errorResponse(-32600, "Message exceeds size limit", nullptr)); });

    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    return 0;
}
