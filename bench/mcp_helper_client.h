// The real koravo-mcp helper as an assistant runs it, spoken to over its standard input and output, for
// the benches that time MCP calls end to end; a call waits for its reply as the caller says.
#pragma once

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace koravo::bench {

// Starts `arguments` with `in` and `out`, when given, as its standard input and output.
inline pid_t spawnProcess(const std::vector<std::string>& arguments, int in = -1, int out = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + arguments[0]);
  return pid;
}

// The helper connected to `socket`, initialized, spoken to from one thread at a time.
class McpHelperClient {
 public:
  using json = nlohmann::json;
  // How a reply line is waited for. The default blocks in read(); a caller whose thread must go on
  // serving meanwhile (the application in the same process answers on it) waits its own way, over
  // takeLine() and readSome() once replies() is readable.
  using WaitForLine = std::string (*)(McpHelperClient&);

  explicit McpHelperClient(const std::string& socket, WaitForLine wait = &McpHelperClient::readLine) {
    int toHelper[2];
    int fromHelper[2];
    if (pipe2(toHelper, O_CLOEXEC) != 0 || pipe2(fromHelper, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = spawnProcess({KORAVO_MCP_PATH, "--socket", socket}, toHelper[0], fromHelper[1]);
    close(toHelper[0]);
    close(fromHelper[1]);
    in_ = toHelper[1];
    out_ = fromHelper[0];
    request("initialize", {{"protocolVersion", "2025-06-18"}, {"clientInfo", {{"name", "bench"}}}, {"capabilities", json::object()}},
            wait);
    writeLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }
  ~McpHelperClient() {
    close(in_);
    close(out_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  McpHelperClient(const McpHelperClient&) = delete;
  McpHelperClient& operator=(const McpHelperClient&) = delete;

  json request(const std::string& method, json params, WaitForLine wait = &McpHelperClient::readLine) {
    writeLine(json{{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", std::move(params)}}.dump());
    return json::parse(wait(*this));
  }
  // The tool's own reply object; a reply whose text is no JSON object (a refusal in words, the helper
  // giving up waiting) comes back as that text.
  json call(const std::string& tool, json arguments, WaitForLine wait = &McpHelperClient::readLine) {
    const json reply = request("tools/call", {{"name", tool}, {"arguments", std::move(arguments)}}, wait);
    const std::string text = reply["result"]["content"][0]["text"];
    json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object()) return json(text);
    return parsed;
  }

  static std::string readLine(McpHelperClient& client) {
    for (;;) {
      if (auto line = client.takeLine()) return *line;
      if (!client.readSome()) throw std::runtime_error("the helper ended");
    }
  }
  int replies() const { return out_; }
  std::optional<std::string> takeLine() {
    const auto newline = buffer_.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    std::string line = buffer_.substr(0, newline);
    buffer_.erase(0, newline + 1);
    return line;
  }
  // False once the helper has closed its output.
  bool readSome() {
    char chunk[65536];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

 private:
  void writeLine(const std::string& line) {
    const std::string bytes = line + "\n";
    if (write(in_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("write");
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int id_ = 0;
  std::string buffer_;
};

}  // namespace koravo::bench
