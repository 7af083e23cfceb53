#pragma once
// The app's MCP service: follows the two MCP settings, keeps the socket listener open while
// either is on, and runs each request as a dictionary or link command on the main thread.

#include <QObject>
#include <QPointer>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/link_mcp_commands.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/mcp/dictionary_socket_listener.h"

namespace koravo {

class TandelSettings;

class DictionaryMCPBridge : public QObject {
    Q_OBJECT

public:
    // What the bridge reads and writes of the settings model.
    struct Settings {
        std::function<bool()> dictionaryMCPEnabled;
        std::function<bool()> linkMCPEnabled;
        // The model's list itself, valid until it next changes.
        std::function<const std::vector<DictionaryEntry>*()> dictionary;
        // Makes a checked change and stores the list; the function runs once its write is known, as
        // TandelSettings::editDictionary says.
        std::function<void(DictionaryEdit, std::function<void(const std::vector<DictionaryEntry>* onDisk)>)> editDictionary;
        // As DictionaryPersistence::whenKnown.
        std::function<bool(std::function<void(const std::vector<DictionaryEntry>& onDisk)>)> whenDictionaryKnown;
        std::function<std::optional<Uuid>()> dictionaryEditingID;
        // Calls `changed` after every change of either MCP setting; returns the cancel function.
        std::function<std::function<void()>(std::function<void()> changed)> observeMCPSettings;
    };

    // The bridge's view of the settings model: reads the two switches, the dictionary and the
    // editing id; writes the dictionary back and stores it under "dictionary".
    static Settings settingsOf(TandelSettings& settings);

    static constexpr const char* kStartFailureText =
        "MCPを開始できませんでした。接続をオフにしてから、もう一度オンにしてください。";

    // `linkStore` is asked for the store on the first link request.
    // `clock` times the socket's deadlines.
    DictionaryMCPBridge(Settings settings, std::string path, std::function<LinkStore&()> linkStore,
                        const Clock& clock = systemClock(), QObject* parent = nullptr);
    ~DictionaryMCPBridge() override;

    // Begins following the settings; a second call while following does nothing.
    void start();
    // Closes the socket and stops following; start may be called again.
    void stop();
    // Replaces the listener: a new one opens when either setting is on.
    void reconfigure();

    // The reply line for one request accepted under `generation`.
    std::string handle(const std::string& request, const Uuid& generation);

    // The Japanese text to show when the socket could not be opened; none otherwise.
    const std::optional<std::string>& error() const { return error_; }
    bool isListening() const { return listener_ != nullptr; }
    bool isFollowing() const { return static_cast<bool>(subscription_); }
    const Uuid& generation() const { return generation_; }
    const std::string& path() const { return path_; }

signals:
    void errorChanged();

private:
    // What running one request did: its reply, true of the list as it is now, whether it was a dictionary
    // tool and whether it made a change.
    struct Ran {
        nlohmann::json answer;
        bool dictionaryTool = false;
        bool changed = false;
    };

    void setError(std::optional<std::string> error);
    // One debug-log line per cause of the socket not being served, at the caller's place.
    void logStartFailure(const std::string& reason,
                         std::source_location where = std::source_location::current());
    // Runs one request and replies: at once, or once what the reply tells of is known on disk.
    void answer(const std::string& request, const Uuid& generation, DictionarySocketListener::Reply reply);
    // `store` takes the change a dictionary tool makes; none: it is made without waiting for its write.
    Ran run(const std::string& request, const Uuid& generation, nlohmann::json& parsed, const DictionaryCommands::EditSink* store);
    // The reply to a change (`answer`, as made), from the list its write put on disk; not saved when none.
    nlohmann::json changeReply(const nlohmann::json& answer, const std::vector<DictionaryEntry>* onDisk);
    void dropListener();
    DictionaryCommands& dictionaryCommands();
    // Reads a copy of the dictionary into the commands' snapshot on another thread, once.
    void warmDictionaryCommands();
    LinkMCPCommands& linkCommands();

    Settings settings_;
    std::string path_;
    std::function<LinkStore&()> linkStore_;
    const Clock& clock_;
    std::optional<std::string> error_;
    std::optional<std::string> loggedFailure_;
    std::unique_ptr<DictionarySocketListener> listener_;
    std::function<void()> subscription_;
    Uuid generation_ = Uuid::random();
    std::unique_ptr<DictionaryCommands> commands_;
    // Ends before the commands go.
    std::future<void> warming_;
    std::unique_ptr<LinkMCPCommands> linkCommands_;
};

}  // namespace koravo
