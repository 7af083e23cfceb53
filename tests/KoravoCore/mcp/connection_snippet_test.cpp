// The texts the MCP panel copies: exact, for both formats and both kinds of build.
#include "KoravoCore/mcp/connection_snippet.h"

#include <gtest/gtest.h>

namespace koravo::mcp {
namespace {

// Keys come out in alphabetical order, so "args" precedes "command", and there is no newline after
// the last brace. `helperArguments(true)` adds the one "--preview" argument, which also spreads
// the array over several lines.
TEST(ConnectionSnippet, ClaudeCodeIsSortedPrettyJsonWithSlashesKept) {
  EXPECT_EQ(connectionSnippet("/opt/Koravo Voice/bin/koravo-mcp", helperArguments(false),
                              ConfigurationFormat::claudeCode),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"koravo-dictionary\": {\n"
            "      \"args\": [],\n"
            "      \"command\": \"/opt/Koravo Voice/bin/koravo-mcp\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(connectionSnippet("/usr/bin/koravo-mcp", helperArguments(true), ConfigurationFormat::claudeCode),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"koravo-dictionary\": {\n"
            "      \"args\": [\n"
            "        \"--preview\"\n"
            "      ],\n"
            "      \"command\": \"/usr/bin/koravo-mcp\"\n"
            "    }\n"
            "  }\n"
            "}");
}

// The quoting rules of JSON strings hold for these TOML strings too: the path a"b\c is written
// with a backslash before the quote and the backslash doubled. Unlike the JSON text, this one ends
// with a newline.
TEST(ConnectionSnippet, CodexIsATomlTableWithJsonStrings) {
  struct Case {
    std::string path;
    bool preview;
    std::string expected;
  };
  const Case cases[] = {
      {"/opt/Koravo Voice/koravo-mcp", false,
       "[mcp_servers.koravo_dictionary]\ncommand = \"/opt/Koravo Voice/koravo-mcp\"\nargs = []\n"},
      {"/usr/bin/koravo-mcp", true, "[mcp_servers.koravo_dictionary]\ncommand = \"/usr/bin/koravo-mcp\"\nargs = [\"--preview\"]\n"},
      {"/tmp/a\"b\\c", false, "[mcp_servers.koravo_dictionary]\ncommand = \"/tmp/a\\\"b\\\\c\"\nargs = []\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectionSnippet(c.path, helperArguments(c.preview), ConfigurationFormat::codex), c.expected) << c.path;
  }
}

// The byte 0xFF cannot appear in UTF-8 text. The result is nullopt rather than a snippet with an
// altered path, which would point to another file.
TEST(ConnectionSnippet, APathThatIsNotUtf8GivesNothing) {
  EXPECT_EQ(connectionSnippet("/tmp/\xff", {}, ConfigurationFormat::claudeCode), std::nullopt);
  EXPECT_EQ(connectionSnippet("/tmp/\xff", {}, ConfigurationFormat::codex), std::nullopt);
}

}  // namespace
}  // namespace koravo::mcp
