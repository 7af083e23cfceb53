#pragma once
// koravo-mcp's side of the socket: one connection per tool call, only to the same user's app.

#include <chrono>
#include <string>

#include "KoravoCore/mcp/dictionary_socket.h"

namespace koravo::mcp {

// Sends one request line and returns the reply line; throws DictionarySocket::Failure.
std::string requestApp(const std::string& request, const std::string& socketPath,
                       std::chrono::milliseconds timeout = DictionarySocket::kTimeout);

}  // namespace koravo::mcp
