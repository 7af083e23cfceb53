// The helper's JSON-RPC session over standard input: any sequence of lines, with the app answering
// by echoing the request it was sent. Every reply must be JSON that the helper can write, what it
// writes must read back as the same value, and a number id must go back as it was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/mcp/mcp_line_reader.h"
#include "KoravoCore/mcp/mcp_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nlohmann::json;
  koravo::mcp::McpSession session([](const std::string& request) { return request; });
  koravo::mcp::McpLineReader reader(
      [&](const std::string& line) {
        const auto reply = session.handleMessage(line);
        if (!reply) return;
        std::string written;
        try {
          written = koravo::mcp::compactJSON(*reply);
        } catch (const json::exception&) {
          return;  // the helper drops a reply it cannot encode
        }
        if (json::parse(written) != *reply) __builtin_trap();
        const auto id = reply->find("id");
        if (id != reply->end() && id->is_number_float() && line.find(id->dump()) == std::string::npos) __builtin_trap();
      },
      [] {});
  reader.feed(std::string_view(reinterpret_cast<const char*>(data), size));
  reader.feed("\n");
  return 0;
}
