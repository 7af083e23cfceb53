/*
 * Drives an MCP session one line at a time and compares its JSON-RPC replies, with a replaceable
 * function playing the app. An accepted tool call is passed to that function, and its answer comes
 * back wrapped as a tool result; malformed lines and calls made too early are answered by the
 * session itself. Tests that call tools must complete the handshake first: an initialize request,
 * then the initialized notification. The last test reads the published tool catalog directly,
 * without a session.
 */
#include "KoravoCore/mcp/mcp_session.h"

#include <gtest/gtest.h>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/mcp/tool_catalog.h"

namespace koravo::mcp {
namespace {

using json = nlohmann::json;

const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","clientInfo":{"name":"t"},"capabilities":{}}})";
const char* kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// Passing nullptr as the id gives a JSON null, which is expected when a line is refused before its
// own id is accepted.
json error(const json& id, int code, const char* message) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}
json result(const json& id, json value) { return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(value)}}; }
json toolText(const std::string& text, bool isError) {
    return json{{"content", json::array({json{{"type", "text"}, {"text", text}}})}, {"isError", isError}};
}

// The session's callback reads app at each call, so a test can swap the app's behaviour midway
// without a new session. The request is stored in relayed before app runs, so even a call that
// throws is recorded. The callback captures this, and relayed and app are declared ahead of
// session so that they outlive it.
class McpSessionTest : public ::testing::Test {
protected:
    std::vector<std::string> relayed;
    std::function<std::string(const std::string&)> app = [](const std::string&) { return std::string("{\"ok\":true}"); };
    McpSession session{[this](const std::string& request) {
        relayed.push_back(request);
        return app(request);
    }};

    std::optional<json> send(std::string_view line) { return session.handleMessage(line); }
    // A failed ASSERT leaves only this helper, not the test that called it. The session must still
    // be new, as a second initialize is refused.
    void initialize() {
        ASSERT_TRUE(send(kInitialize));
        ASSERT_FALSE(send(kInitialized));
    }
};

TEST_F(McpSessionTest, malformedLinesGetTheirErrors) {
    struct Case {
        std::string line;
        json expected;
    };
    // Errors about the syntax, the envelope or the id itself carry a null id; later ones carry the
    // request's id. For example, method 7 under id 1 is answered with null, while params [] under
    // id 3 is answered with 3. A ping is served before the handshake, tools/list is not.
    const Case cases[] = {
        {"", error(nullptr, -32700, "Parse error")},
        {"{\"jsonrpc\":", error(nullptr, -32700, "Parse error")},
        {"[1,2]", error(nullptr, -32600, "Invalid JSON-RPC request")},
        {"\"ping\"", error(nullptr, -32600, "Invalid JSON-RPC request")},
        {R"({"id":1,"method":"ping"})", error(nullptr, -32600, "Invalid JSON-RPC request")},
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", error(nullptr, -32600, "Invalid JSON-RPC request")},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", error(nullptr, -32600, "Invalid JSON-RPC request")},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", error(nullptr, -32600, "Invalid request ID")},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", error(nullptr, -32600, "Invalid request ID")},
        {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", error(nullptr, -32600, "Invalid request ID")},
        {R"({"jsonrpc":"2.0","id":3,"method":"ping","params":[]})", error(3, -32602, "Invalid parameters")},
        {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", result("a", json::object())},
        {R"({"jsonrpc":"2.0","id":2.5,"method":"ping"})", result(2.5, json::object())},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})", error(4, -32002, "Initialize the MCP session first")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(send(c.line), std::optional<json>(c.expected));
    }
}

// Odd input a hostile or sloppy client may send: what it gets back, as the helper writes it.
TEST_F(McpSessionTest, oddLinesGetTheirErrorsAndIdsComeBackExactlyAsSent) {
    using namespace std::string_literals;
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // Keys are expected in alphabetical order because nlohmann::json keeps object keys sorted.
    const std::string invalidID = R"({"error":{"code":-32600,"message":"Invalid request ID"},"id":null,"jsonrpc":"2.0"})";
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    // The id goes in as raw JSON text, so a number keeps its exact spelling and a string id must
    // bring its own quotes.
    const auto pingWithID = [](const std::string& id) { return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})"; };
    const auto pong = [](const std::string& id) { return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})"; };
    struct Case {
        const char* name;
        std::string line;
        std::string reply;
    };
    // A numeric id is accepted only if writing it back gives the text that was sent. 2^64 does not
    // fit an unsigned 64-bit integer, becomes a double and would come back as
    // 1.8446744073709552e+19, so it is refused. Likewise 1E2 would return as 100.0 and 2.50 as
    // 2.5. 1e400 fails earlier, because the parser rejects a number that overflows a double. The
    // NUL cases need the s suffix, since a plain "\0" would be read as an empty C string.
    const Case cases[] = {
        {"NUL after the message", ping + "\0"s + R"({"jsonrpc":"2.0","id":2,"method":"ping"})", parseError},
        {"NUL inside a string", R"({"jsonrpc":"2.0","id":"a)" + "\0"s + R"(b","method":"ping"})", parseError},
        {"lone NUL", "\0"s, parseError},
        {"largest unsigned integer", pingWithID("18446744073709551615"), pong("18446744073709551615")},
        {"smallest integer", pingWithID("-9223372036854775808"), pong("-9223372036854775808")},
        {"a negative zero", pingWithID("-0"), invalidID},
        {"a zero", pingWithID("0"), pong("0")},
        {"a negative zero as a fraction", pingWithID("-0.0"), pong("-0.0")},
        {"a later negative zero wins", R"({"jsonrpc":"2.0","id":0,"method":"ping","id":-0})", invalidID},
        {"2^64", pingWithID("18446744073709551616"), invalidID},
        {"below a double's range", pingWithID("1.5e-400"), invalidID},
        {"beyond a double's range", pingWithID("1e400"), parseError},
        {"an exponent for an integer", pingWithID("1E2"), invalidID},
        {"a trailing zero", pingWithID("2.50"), invalidID},
        {"a fraction written as it is kept", pingWithID("2.5"), pong("2.5")},
        {"a double written as it is kept", pingWithID("1.8446744073709552e+19"), pong("1.8446744073709552e+19")},
        {"a later exact id wins", R"({"jsonrpc":"2.0","id":1.5e-400,"method":"ping","id":7})", pong("7")},
        {"a nested id does not count", R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"id":1.5e-400}})", pong("3")},
        {"a line of 1 MiB", pingWithID(R"(")" + std::string(DictionarySocket::kMaxMessageBytes - 40, 'x') + R"(")"),
         pong(R"(")" + std::string(DictionarySocket::kMaxMessageBytes - 40, 'x') + R"(")")},
        {"bytes that are not UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"ping\"}", parseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = send(c.line);
        ASSERT_TRUE(reply);
        // Compares text, not parsed values, because 2.5 and 2.50 are equal once parsed.
        EXPECT_EQ(compactJSON(*reply), c.reply);
    }
}

// Nesting as a hostile client would send it: `depth` arrays inside `params`.
std::string nestedPing(int id, std::size_t depth) {
    // The brackets balance, so the line is valid JSON and depth alone can be the reason for a
    // refusal.
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"a":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST_F(McpSessionTest, deeplyNestedLinesAreParseErrorsAndTheSessionGoesOn) {
    // The id stands before the nesting, yet the reply carries null: a line that fails to parse
    // yields no id.
    EXPECT_EQ(send(nestedPing(1, 100'000)), std::optional<json>(error(nullptr, -32700, "Parse error")));
    EXPECT_EQ(send(nestedPing(2, 200)), std::optional<json>(error(nullptr, -32700, "Parse error")));
    // Nesting a real client uses is still served, and so is the next line.
    EXPECT_EQ(send(nestedPing(3, 20)), std::optional<json>(result(3, json::object())));
    initialize();
    const std::string deepCall = R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"add_link","arguments":{"x":)" +
                                 std::string(50'000, '{') + "}}";
    EXPECT_EQ(send(deepCall), std::optional<json>(error(nullptr, -32700, "Parse error")));
    // The handshake is complete by now, so the empty list shows that the line was refused before
    // relaying, not for lack of a session.
    EXPECT_TRUE(relayed.empty());
    // Here the deep nesting is in the app's answer. The client's request was valid, so it gets a
    // tool result marked as an error instead of a JSON-RPC error.
    app = [](const std::string&) { return std::string(100'000, '[') + std::string(100'000, ']'); };
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"list_links"}})"),
              std::optional<json>(result(5, toolText("Invalid app response", true))));
}

TEST_F(McpSessionTest, notificationsNeverGetAReply) {
    for (const char* line : {R"({"jsonrpc":"2.0","method":"whatever"})", R"({"jsonrpc":"2.0","method":"ping","params":5})",
                             kInitialized}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(send(line));
    }
    // The early notification did not count: the session is still new.
    EXPECT_FALSE(session.isInitialized());
}

TEST_F(McpSessionTest, handshakeMovesOnlyForward) {
    const json bad = json::parse(kInitialize);
    json noCapabilities = bad;
    noCapabilities["params"].erase("capabilities");
    // The refusal leaves the session new, which is why the complete request that follows is still
    // accepted.
    EXPECT_EQ(send(noCapabilities.dump()), std::optional<json>(error(1, -32602, "Invalid initialize request")));

    const auto accepted = send(kInitialize);
    ASSERT_TRUE(accepted);
    // The client asked for 2024-11-05; the session answers with its own version instead of echoing
    // the request.
    EXPECT_EQ((*accepted)["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ((*accepted)["result"]["serverInfo"], (json{{"name", "koravo-dictionary"}, {"version", "0.1.4"}}));
    EXPECT_EQ((*accepted)["result"]["capabilities"], (json{{"tools", json::object()}}));

    // An accepted initialize is only half of the handshake; tools stay closed until the
    // notification arrives.
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"),
              std::optional<json>(error(2, -32002, "Initialize the MCP session first")));
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})"),
              std::optional<json>(error(3, -32002, "Initialize the MCP session first")));
    EXPECT_FALSE(send(kInitialized));
    EXPECT_EQ(send(kInitialize), std::optional<json>(error(1, -32602, "Invalid initialize request")));
    // The cursor has no effect: the whole catalog comes back in one reply.
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":5,"method":"tools/list","params":{"cursor":"x"}})"),
              std::optional<json>(result(5, json{{"tools", toolCatalog()}})));
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":6,"method":"resources/list"})"),
              std::optional<json>(error(6, -32601, "Method not found")));
}

TEST_F(McpSessionTest, toolCallsRelayTheRequestAndWrapTheReply) {
    initialize();
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_links"}})"),
              std::optional<json>(result(7, toolText("{\"ok\":true}", false))));
    ASSERT_EQ(relayed.size(), 1u);
    // The client sent no arguments, and the relayed request carries an empty object in their
    // place.
    EXPECT_EQ(json::parse(relayed[0]), (json{{"name", "list_links"}, {"arguments", json::object()}}));

    // An object with an error key is still a valid answer: its text reaches the client unchanged,
    // and only isError becomes true.
    app = [](const std::string&) { return std::string(R"({"error":"Link MCP is disabled. Enable it in Links settings."})"); };
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"add_link","arguments":{"name":"a/b"}}})"),
              std::optional<json>(result(8, toolText(R"({"error":"Link MCP is disabled. Enable it in Links settings."})", true))));
    EXPECT_EQ(json::parse(relayed[1]), (json{{"name", "add_link"}, {"arguments", {{"name", "a/b"}}}}));
}

TEST_F(McpSessionTest, failingToolCallsAreResultsNotProtocolErrors) {
    initialize();
    struct Case {
        std::function<std::string(const std::string&)> app;
        std::string text;
    };
    // The answer [1] is valid JSON but not an object, so it fails in the same way as text that is
    // no JSON at all.
    const Case cases[] = {
        {[](const std::string&) -> std::string {
             // The lambda needs its return type spelled out: a body that only throws would be
             // deduced as void and would not fit Case::app. The exception's message becomes the
             // result text.
             throw DictionarySocket::Failure("Open Koravo Voice and enable MCP in Dictionary or Links settings.");
         },
         "Open Koravo Voice and enable MCP in Dictionary or Links settings."},
        {[](const std::string&) { return std::string("[1]"); }, "Invalid app response"},
        {[](const std::string&) { return std::string("not json"); }, "Invalid app response"},
    };
    int id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        app = c.app;
        const json line = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", "list_dictionary"}}}};
        EXPECT_EQ(send(line.dump()), std::optional<json>(result(id, toolText(c.text, true))));
        ++id;
    }
}

TEST_F(McpSessionTest, unknownToolsAndNonObjectArgumentsAreRefused) {
    initialize();
    const std::size_t before = relayed.size();
    for (const char* params : {R"({"name":"delete_everything"})", R"({"name":"list_links","arguments":[]})", R"({})",
                               R"({"name":5})"}) {
        SCOPED_TRACE(params);
        const std::string line = std::string(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":)") + params + "}";
        EXPECT_EQ(send(line), std::optional<json>(error(9, -32602, "Unknown tool or invalid arguments")));
    }
    // An equal count shows that none of the refused calls reached the app.
    EXPECT_EQ(relayed.size(), before);
}

TEST(ToolCatalog, publishesTheSixToolsWithStrictSchemas) {
    const json& catalog = toolCatalog();
    std::vector<std::string> names;
    for (const auto& tool : catalog) {
        names.push_back(tool["name"]);
        EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false);
        EXPECT_EQ(tool["inputSchema"]["type"], "object");
        // A read-only tool carries two annotations and a writing one four; the check on entry 4
        // below spells those out.
        EXPECT_EQ(tool["annotations"].size(), tool["annotations"]["readOnlyHint"] == true ? 2u : 4u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"list_dictionary", "add_dictionary_entry", "update_dictionary_entry",
                                               "list_links", "add_link", "update_link"}));
    // Index 5 is update_link, by the order the name check above fixes. Entries are read by
    // position, so reordering the catalog affects the checks below too.
    const json& updateLink = catalog[5]["inputSchema"];
    EXPECT_EQ(updateLink["required"], json::array({"id", "expectedRevision", "name", "url", "aliases"}));
    EXPECT_EQ(updateLink["properties"]["profile"],
              (json{{"type", {"string", "null"}}, {"minLength", 1}, {"maxLength", 200}}));
    EXPECT_EQ(updateLink["properties"]["id"], (json{{"type", "string"}}));
    EXPECT_EQ(catalog[1]["inputSchema"]["properties"]["aliases"],
              (json{{"type", "array"}, {"maxItems", 30}, {"items", {{"type", "string"}, {"minLength", 1}, {"maxLength", 200}}}}));
    // A dictionary id has the uuid format, while the link id above is a plain string.
    EXPECT_EQ(catalog[2]["inputSchema"]["properties"]["id"], (json{{"type", "string"}, {"format", "uuid"}}));
    EXPECT_EQ(catalog[0]["inputSchema"]["required"], json::array());
    EXPECT_EQ(catalog[4]["annotations"],
              (json{{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}}));
}

}  // namespace
}  // namespace koravo::mcp
