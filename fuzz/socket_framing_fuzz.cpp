// The socket's line framing and the app's request decoding: the bytes a client sends arrive through
// receiveLine as exactly the text before the first newline, and the dictionary tools answer any
// request line with a reply object that the bridge can send.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/support/bounded_json.h"

namespace {

void checkFraming(std::string_view bytes) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  // Small inputs fit the socket buffer, so one blocking write and a close suffice.
  const bool sent = write(fds[0], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fds[0]);
  const auto newline = bytes.find('\n');
  try {
    const std::string line = koravo::DictionarySocket::receiveLine(fds[1], std::chrono::milliseconds(1000));
    if (!sent || newline == std::string_view::npos || line != bytes.substr(0, newline)) __builtin_trap();
  } catch (const koravo::DictionarySocket::Failure&) {
    if (sent && newline != std::string_view::npos) __builtin_trap();
  }
  close(fds[1]);
}

void checkRequest(std::string_view line) {
  using nlohmann::json;
  const json request = koravo::parseBoundedJson(line);
  if (request.is_discarded() || !request.is_object()) return;
  std::vector<koravo::DictionaryEntry> stored;
  koravo::DictionaryCommands commands({[&] { return &stored; },
                                       [&](const std::vector<koravo::DictionaryEntry>& entries) { stored = entries; },
                                       [] { return std::optional<koravo::Uuid>(); }});
  const json reply = commands.handle(request);
  if (!reply.is_object()) __builtin_trap();
  try {
    const std::string sent = koravo::mcp::compactJSON(reply);
    if (json::parse(sent) != reply) __builtin_trap();
  } catch (const json::exception&) {
    // The bridge sends "{}" for a reply it cannot encode.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size <= 65536) checkFraming(bytes);
  checkRequest(bytes.substr(0, bytes.find('\n')));
  return 0;
}
