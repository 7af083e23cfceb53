/*
 * Checks how a byte stream is cut into lines, and how the socket path is picked from the command
 * line and the build variant. In the line tests, chunks go in through feed and two callbacks turn
 * what comes out into strings, so one list comparison covers content, count and order. The path
 * test overrides the bundle identifier for each case and pins HOME, so the expected paths do not
 * depend on the machine.
 */
#include "KoravoCore/mcp/mcp_line_reader.h"

#include <gtest/gtest.h>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/mcp_socket_path.h"
#include "KoravoCore/settings/build_variant.h"
#include "tests/support/scoped_env.h"

namespace koravo::mcp {
namespace {

constexpr std::size_t kLimit = DictionarySocket::kMaxMessageBytes;

// A line event holds the size and at most the first eight bytes, which keeps a line at the limit
// short in failure output. Both callbacks capture this, so a Recorded must stay where it was
// built: a copy's reader would still write to the first object's events.
struct Recorded {
    std::vector<std::string> events;
    McpLineReader reader{[this](const std::string& line) { events.push_back("line:" + std::to_string(line.size()) + ":" + line.substr(0, 8)); },
                         [this] { events.push_back("oversize"); }};
};

TEST(McpLineReader, splitsLinesAcrossAndWithinReads) {
    Recorded r;
    r.reader.feed("{\"a\":1}\n{\"b\"");
    r.reader.feed(":2}\n\n");
    // No newline follows, so this text gives no event.
    r.reader.feed("half");
    EXPECT_EQ(r.events, (std::vector<std::string>{"line:7:{\"a\":1}", "line:7:{\"b\":2}", "line:0:"}));
}

TEST(McpLineReader, oversizeLineIsReportedOnceAndSkippedToItsNewline) {
    struct Case {
        const char* name;
        std::size_t length;
        std::size_t readSize;
        std::vector<std::string> expected;
    };
    const std::string atLimit = "line:" + std::to_string(kLimit) + ":xxxxxxxx";
    const Case cases[] = {
        {"exactly the limit, one write", kLimit, kLimit + 10, {atLimit, "line:2:ok"}},
        {"exactly the limit, 4096-byte reads", kLimit, 4096, {atLimit, "line:2:ok"}},
        {"one byte over, one write", kLimit + 1, kLimit + 10, {"oversize", "line:2:ok"}},
        {"far over, 4096-byte reads", kLimit * 2, 4096, {"oversize", "line:2:ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r;
        // The ok line shows that reading resumes after the newline of a long line. At kLimit + 1
        // the input is kLimit + 5 bytes, so a read size of kLimit + 10 delivers it in one feed.
        const std::string input = std::string(c.length, 'x') + "\nok\n";
        for (std::size_t at = 0; at < input.size(); at += c.readSize) {
            r.reader.feed(std::string_view(input).substr(at, c.readSize));
        }
        EXPECT_EQ(r.events, c.expected);
    }
}

TEST(McpSocketPath, defaultsToTheSocketOfItsOwnVariantAndFirstSocketOptionWins) {
    test::ScopedEnv env;
    env.set("HOME", "/h");
    const std::string release = "/h/.local/share/Koravo Voice/mcp/dictionary.sock";
    const std::string preview = "/h/.local/share/Koravo Voice Preview/mcp/dictionary.sock";
    struct Case {
        std::string_view variant;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // An explicit socket beats the preview flag, which beats the variant. A --socket with no value
    // after it and the --socket=path spelling are both ignored.
    const Case cases[] = {
        {kReleaseBundleIdentifier, {"koravo-mcp"}, release},
        {kPreviewBundleIdentifier, {"koravo-mcp"}, preview},
        {kDevelopmentBundleIdentifier, {"koravo-mcp"}, preview},
        {kReleaseBundleIdentifier, {"koravo-mcp", "--preview"}, preview},
        {kDevelopmentBundleIdentifier, {"koravo-mcp", "--preview"}, preview},
        {kReleaseBundleIdentifier, {"koravo-mcp", "--socket", "/tmp/a", "--socket", "/tmp/b"}, "/tmp/a"},
        {kDevelopmentBundleIdentifier, {"koravo-mcp", "--socket", "/tmp/a"}, "/tmp/a"},
        {kReleaseBundleIdentifier, {"koravo-mcp", "--preview", "--socket", "/tmp/a"}, "/tmp/a"},
        {kReleaseBundleIdentifier, {"koravo-mcp", "--preview", "--socket"}, preview},
        {kReleaseBundleIdentifier, {"koravo-mcp", "--socket=/tmp/a", "extra"}, release},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.arguments.back());
        const BundleIdentifierOverride variant{std::string(c.variant)};
        EXPECT_EQ(mcpSocketPath(c.arguments), c.expected);
    }
}

}  // namespace
}  // namespace koravo::mcp
