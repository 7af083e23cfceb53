#pragma once
// The app's MCP service: follows the two MCP settings, keeps the socket listener open while
// either is on, and runs each request as a dictionary or link command on the main thread.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "KoravoCore/mcp/dictionary_change.h"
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
        std::function<std::vector<DictionaryEntry>()> dictionary;
        // Sets the model's dictionary and stores it.
        std::function<void(const std::vector<DictionaryEntry>&)> storeDictionary;
        // Runs the function once what was stored so far was written, with whether it is all on disk; on
        // any thread. When it is not, nothing more is written until the hold it is handed goes.
        std::function<void(std::function<void(bool saved, DefaultsStore::WriteHold hold)>)> whenStored;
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
    // The dictionary before and after the write of one command.
    struct Write {
        std::vector<DictionaryEntry> before;
        std::vector<DictionaryEntry> after;
    };
    // A dictionary reply that tells of the model as it is: answered done only once that is on disk.
    struct Pending {
        DictionaryChange change;
        bool writes = false;
        DictionarySocketListener::Reply reply;
        // Main thread only.
        bool takenBack = false;
        // Answered; set on any thread.
        std::atomic<bool> settled = false;
    };

    void setError(std::optional<std::string> error);
    // One debug-log line per cause of the socket not being served, at the caller's place.
    void logStartFailure(const std::string& reason,
                         std::source_location where = std::source_location::current());
    // Sends the reply once the command's write is on disk; a write that failed is taken back and
    // answered as a failure.
    void replyWhenStored(std::string bytes, DictionarySocketListener::Reply reply);
    // Takes back a change that was not saved, and every later one resting on it, newest first, and
    // answers each as not saved. Runs while the store holds its writes, so none of them reached the disk.
    void takeBack(Pending& failed);
    void dropListener();
    DictionaryCommands& dictionaryCommands();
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
    // What the command being handled wrote, if anything, and the entry its reply names.
    std::optional<Write> lastWrite_;
    std::optional<Uuid> lastNamed_;
    // In the order the model took them; the settled ones are dropped from the front.
    std::deque<std::shared_ptr<Pending>> pending_;
    std::unique_ptr<LinkMCPCommands> linkCommands_;
};

}  // namespace koravo
