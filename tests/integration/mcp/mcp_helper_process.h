// The real koravo-mcp binary as an MCP client starts it: a child process speaking JSON-RPC lines on its
// standard input and output. The event loop runs while a reply is awaited, so the app side can answer.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace koravo {

// koravo-mcp as a child process speaking JSON-RPC lines on its stdin and stdout.
class Helper {
    using json = nlohmann::json;

public:
    explicit Helper(const std::string& socketPath) {
        process_.setProgram(KORAVO_MCP_PATH);
        process_.setArguments({"--socket", QString::fromStdString(socketPath)});
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Helper() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
    }

    void write(const std::string& line) {
        process_.write(QByteArray::fromStdString(line + "\n"));
        process_.waitForBytesWritten(10000);
    }
    // The next reply; the event loop keeps running so the bridge can answer the helper meanwhile.
    json read() {
        if (!QTest::qWaitFor([this] { return process_.canReadLine(); }, 15000)) {
            ADD_FAILURE() << "no reply from koravo-mcp";
            return nullptr;
        }
        return json::parse(process_.readLine().toStdString());
    }
    json request(int id, const std::string& method, json params) {
        write(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump());
        return read();
    }
    // The tool result: its text parsed as JSON when it is JSON, and whether it is an error.
    std::pair<json, bool> call(const std::string& tool, json arguments) {
        const json reply = request(++id_, "tools/call", {{"name", tool}, {"arguments", std::move(arguments)}});
        const std::string text = reply["result"]["content"][0]["text"];
        const json parsed = json::parse(text, nullptr, false);
        return {parsed.is_discarded() ? json(text) : parsed, reply["result"]["isError"].get<bool>()};
    }
    void handshake() {
        const json reply = request(1, "initialize", {{"protocolVersion", "2025-06-18"}, {"clientInfo", {{"name", "test"}}}, {"capabilities", json::object()}});
        EXPECT_EQ(reply["result"]["serverInfo"]["name"], "koravo-dictionary");
        write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    int id_ = 100;
};

}  // namespace koravo
