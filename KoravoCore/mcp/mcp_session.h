#pragma once
// koravo-mcp's JSON-RPC 2.0 session: the initialize handshake, the tool catalogue, and tool
// calls relayed to the app. Reads and writes whole lines; the byte stream is McpLineReader's.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace koravo::mcp {

class McpSession {
public:
    // Carries one request line to the app and returns its reply line; throws
    // DictionarySocket::Failure when the app cannot be reached.
    using Relay = std::function<std::string(const std::string& request)>;

    explicit McpSession(Relay relay);

    // The reply to one input line, or nothing for a notification.
    std::optional<nlohmann::json> handleMessage(std::string_view line);

    static nlohmann::json errorResponse(int code, std::string_view message, const nlohmann::json& id);

    bool isInitialized() const { return sessionInitialized_; }

private:
    nlohmann::json callTool(const nlohmann::json& params, const nlohmann::json& id);

    Relay relay_;
    bool initializeAccepted_ = false;
    bool sessionInitialized_ = false;
};

}  // namespace koravo::mcp
