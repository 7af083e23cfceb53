#include "app/mcp/dictionary_mcp_bridge.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <utility>

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/support/bounded_json.h"
#include "app/shell/tandel_settings.h"

namespace koravo {

namespace {

using json = nlohmann::json;

constexpr const char* kDispatchError = "MCP is disabled or the request is invalid";

bool isLinkTool(const std::string& name) { return name == "list_links" || name == "add_link" || name == "update_link"; }

// Runs `work` on the main thread's event loop.
template <typename Work>
void onMainThread(Work&& work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Work>(work), Qt::QueuedConnection);
}

}  // namespace

DictionaryMCPBridge::Settings DictionaryMCPBridge::settingsOf(TandelSettings& settings) {
    QPointer<TandelSettings> model(&settings);
    return {
        [model] { return model && model->dictionaryMCPEnabled(); },
        [model] { return model && model->linkMCPEnabled(); },
        [model]() -> const std::vector<DictionaryEntry>* {
            static const std::vector<DictionaryEntry> none;
            return model ? &model->dictionary() : &none;
        },
        [model](DictionaryEdit edit, std::function<void(const std::vector<DictionaryEntry>*)> known) {
            if (model) {
                model->editDictionary(std::move(edit), std::move(known));
            } else if (known) {
                known(nullptr);
            }
        },
        [model](std::function<void(const std::vector<DictionaryEntry>&)> known) {
            return model && model->dictionaryPersistence().whenKnown(std::move(known));
        },
        [model] { return model ? model->dictionaryEditingID() : std::nullopt; },
        [model](std::function<void()> changed) {
            if (!model) {
                return std::function<void()>([] {});
            }
            // The signals come before the change; the scheduled reconfigure reads the values after it.
            auto first = QObject::connect(model, &TandelSettings::dictionaryMCPEnabledWillChange, [changed](bool) { changed(); });
            auto second = QObject::connect(model, &TandelSettings::linkMCPEnabledWillChange, [changed](bool) { changed(); });
            return std::function<void()>([first, second] {
                QObject::disconnect(first);
                QObject::disconnect(second);
            });
        },
    };
}

DictionaryMCPBridge::DictionaryMCPBridge(Settings settings, std::string path, std::function<LinkStore&()> linkStore,
                                         const Clock& clock, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      path_(std::move(path)),
      linkStore_(std::move(linkStore)),
      clock_(clock) {}

DictionaryMCPBridge::~DictionaryMCPBridge() { stop(); }

void DictionaryMCPBridge::start() {
    if (subscription_) {
        return;
    }
    // Replies go out with MSG_NOSIGNAL; ignoring the signal also covers any other write to a
    // peer that hung up.
    std::signal(SIGPIPE, SIG_IGN);
    QPointer<DictionaryMCPBridge> self(this);
    auto schedule = [self] {
        onMainThread([self] {
            if (self) {
                self->reconfigure();
            }
        });
    };
    subscription_ = settings_.observeMCPSettings(schedule);
    // The current pair counts as a change, so a setting already on opens the socket.
    schedule();
}

void DictionaryMCPBridge::stop() {
    generation_ = Uuid::random();
    dropListener();
    if (subscription_) {
        auto cancel = std::move(subscription_);
        subscription_ = nullptr;
        cancel();
    }
}

void DictionaryMCPBridge::dropListener() {
    if (listener_) {
        listener_->stop();
        listener_.reset();
    }
}

void DictionaryMCPBridge::setError(std::optional<std::string> error) {
    if (error_ == error) {
        return;
    }
    error_ = std::move(error);
    emit errorChanged();
}

void DictionaryMCPBridge::reconfigure() {
    generation_ = Uuid::random();
    dropListener();
    setError(std::nullopt);
    if (!settings_.dictionaryMCPEnabled() && !settings_.linkMCPEnabled()) {
        loggedFailure_.reset();
        return;
    }
    auto listener = std::make_unique<DictionarySocketListener>(path_, clock_);
    QPointer<DictionaryMCPBridge> self(this);
    const Uuid generation = generation_;
    auto handler = [self, generation](std::string request, DictionarySocketListener::Reply reply) {
        onMainThread([self, generation, request = std::move(request), reply = std::move(reply)] {
            if (!self) {
                reply(std::string("{\"error\":\"") + kDispatchError + "\"}");
                return;
            }
            self->answer(request, generation, reply);
        });
    };
    auto onFatal = [self, generation] {
        onMainThread([self, generation] {
            // Only the listener of the current configuration may report; a replaced one is gone anyway.
            if (self && self->generation_ == generation) {
                self->dropListener();
                self->setError(kStartFailureText);
                self->logStartFailure("accepting failed");
            }
        });
    };
    try {
        listener->start(std::move(handler), std::move(onFatal));
        listener_ = std::move(listener);
        loggedFailure_.reset();
        if (settings_.dictionaryMCPEnabled()) {
            warmDictionaryCommands();
        }
    } catch (const std::exception& failure) {
        setError(kStartFailureText);
        logStartFailure(failure.what());
    }
}

void DictionaryMCPBridge::logStartFailure(const std::string& reason, std::source_location where) {
    // Every change of either setting tries again; the same cause is worth one line.
    if (loggedFailure_ == reason) {
        return;
    }
    loggedFailure_ = reason;
    debugLog("[MCP] the socket " + path_ + " is not served: " + reason, where);
}

std::string DictionaryMCPBridge::handle(const std::string& request, const Uuid& generation) {
    json parsed;
    // Answered as the change it makes, not as its write: a caller that waits for the disk uses answer().
    const json reply = run(request, generation, parsed, nullptr).answer;
    try {
        return mcp::compactJSON(reply);
    } catch (const std::exception&) {
        return "{}";
    }
}

void DictionaryMCPBridge::answer(const std::string& request, const Uuid& generation, DictionarySocketListener::Reply reply) {
    const auto send = [](const DictionarySocketListener::Reply& reply, const json& answer) {
        try {
            reply(mcp::compactJSON(answer));
        } catch (const std::exception&) {
            reply("{}");
        }
    };
    // What the change this request makes is answered with, once its write is known.
    auto waiting = std::make_shared<json>();
    QPointer<DictionaryMCPBridge> self(this);
    const DictionaryCommands::EditSink store = [this, self, reply, waiting, send](DictionaryEdit edit) {
        settings_.editDictionary(std::move(edit), [self, reply, waiting, send](const std::vector<DictionaryEntry>* onDisk) {
            send(reply, self ? self->changeReply(*waiting, onDisk) : json{{"error", DictionaryCommands::kNotSavedText}});
        });
    };
    json parsed;
    Ran ran = run(request, generation, parsed, &store);
    if (ran.changed) {
        // The reply waits for the write it reports, so an answered change survives a crash; waiting for the
        // disk is no work of the main thread's, and other clients' changes are written with this one.
        *waiting = std::move(ran.answer);
        reply.appDone();
        return;
    }
    if (ran.dictionaryTool && DictionaryCommands::tellsOfTheList(ran.answer)) {
        // It tells of a list the disk may not hold yet: it is made again over the one on disk, once the
        // writes under way before it are known.
        reply.appDone();
        const bool waits = settings_.whenDictionaryKnown([self, reply, parsed, send](const std::vector<DictionaryEntry>& onDisk) {
            send(reply, self ? self->dictionaryCommands().answerOver(parsed, onDisk) : json{{"error", DictionaryCommands::kNotSavedText}});
        });
        if (waits) {
            return;
        }
    }
    send(reply, ran.answer);
}

json DictionaryMCPBridge::changeReply(const json& answer, const std::vector<DictionaryEntry>* onDisk) {
    const json notSaved = {{"error", DictionaryCommands::kNotSavedText}};
    const auto entry = answer.find("entry");
    if (!onDisk || entry == answer.end() || !entry->is_object() || !entry->contains("id")) {
        return notSaved;
    }
    const auto id = Uuid::fromString(entry->value("id", std::string()));
    // Searched from the end, where an add puts its entry.
    const auto found = std::find_if(onDisk->rbegin(), onDisk->rend(), [&](const DictionaryEntry& stored) { return id && stored.id == *id; });
    if (found == onDisk->rend()) {
        // Gone again before its write, by the user's hand: the file never held it.
        return notSaved;
    }
    return json{{"entry", DictionaryCommands::entryObject(*found)},
                {"revision", dictionaryCommands().revision(*onDisk)},
                {"created", answer.value("created", false)}};
}

DictionaryMCPBridge::Ran DictionaryMCPBridge::run(const std::string& request, const Uuid& generation, json& parsed,
                                                 const DictionaryCommands::EditSink* store) {
    parsed = parseBoundedJson(request);
    const auto name = parsed.is_object() ? parsed.find("name") : parsed.end();
    if (generation != generation_ || parsed.is_discarded() || !parsed.is_object() || name == parsed.end() ||
        !name->is_string()) {
        return {json{{"error", kDispatchError}}};
    }
    if (isLinkTool(name->get<std::string>())) {
        return {settings_.linkMCPEnabled() ? linkCommands().handle(parsed)
                                           : json{{"error", "Link MCP is disabled. Enable it in Links settings."}}};
    }
    if (!settings_.dictionaryMCPEnabled()) {
        return {json{{"error", "Dictionary MCP is disabled. Enable it in Dictionary settings."}}};
    }
    Ran ran;
    ran.dictionaryTool = true;
    const DictionaryCommands::EditSink made = [&](DictionaryEdit edit) {
        ran.changed = true;
        if (store) {
            (*store)(std::move(edit));
        } else {
            settings_.editDictionary(std::move(edit), {});
        }
    };
    ran.answer = dictionaryCommands().handle(parsed, made);
    return ran;
}

DictionaryCommands& DictionaryMCPBridge::dictionaryCommands() {
    if (!commands_) {
        // Every change is handed to the request that makes it (run), never written as a whole list.
        commands_ = std::make_unique<DictionaryCommands>(
            DictionaryCommands::Access{settings_.dictionary, {}, settings_.dictionaryEditingID},
            [](DictionaryEdit) {});
    }
    return *commands_;
}

void DictionaryMCPBridge::warmDictionaryCommands() {
    // The first call would otherwise encode and fold every entry while its client waits: tens of
    // milliseconds at thousands of entries. A call that comes meanwhile waits for the rest of it.
    if (warming_.valid()) {
        return;
    }
    const auto* entries = settings_.dictionary();
    if (!entries || entries->empty()) {
        return;
    }
    warming_ = std::async(std::launch::async, [&commands = dictionaryCommands(), list = *entries] { commands.revision(list); });
}

LinkMCPCommands& DictionaryMCPBridge::linkCommands() {
    if (!linkCommands_) {
        linkCommands_ = std::make_unique<LinkMCPCommands>(linkStore_());
    }
    return *linkCommands_;
}

}  // namespace koravo
