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

std::string notSavedReply() { return mcp::compactJSON(json{{"error", DictionaryCommands::kNotSavedText}}); }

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
        [model] { return model ? model->dictionary() : std::vector<DictionaryEntry>(); },
        [model](const std::vector<DictionaryEntry>& entries) {
            if (model) {
                model->setDictionary(entries);
            }
        },
        [model](std::function<void(bool, DefaultsStore::WriteHold)> done) {
            if (model) {
                model->whenSaved(std::move(done));
            } else {
                done(false, {});
            }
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
            self->lastWrite_.reset();
            self->lastNamed_.reset();
            std::string bytes = self->handle(request, generation);
            self->replyWhenStored(std::move(bytes), reply);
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

void DictionaryMCPBridge::replyWhenStored(std::string bytes, DictionarySocketListener::Reply reply) {
    std::shared_ptr<Pending> pending;
    if (lastWrite_ || lastNamed_) {
        pending = std::make_shared<Pending>();
        if (lastWrite_) {
            pending->change = DictionaryChange(lastWrite_->before, lastWrite_->after);
            pending->writes = true;
        }
        if (lastNamed_) {
            pending->change.names(*lastNamed_);
        }
        pending->reply = reply;
    }
    lastWrite_.reset();
    lastNamed_.reset();
    // The reply waits for the write it reports, so an answered change survives a crash.
    if (!settings_.whenStored) {
        reply(std::move(bytes));
        return;
    }
    if (pending) {
        while (!pending_.empty() && pending_.front()->settled) {
            pending_.pop_front();
        }
        pending_.push_back(pending);
    }
    // Waiting for the disk is no work of the main thread's: other clients' requests go on meanwhile,
    // and their changes are written with this one.
    reply.appDone();
    QPointer<DictionaryMCPBridge> self(this);
    settings_.whenStored([self, pending, reply, bytes = std::move(bytes)](bool saved, DefaultsStore::WriteHold hold) mutable {
        if (saved || !pending) {
            // One that was taken back meanwhile has had its answer already; the first answer stands.
            if (pending) {
                pending->settled = true;
            }
            reply(std::move(bytes));
            return;
        }
        if (!pending->writes) {
            // It tells of an entry the disk may not hold.
            pending->settled = true;
            reply(notSavedReply());
            return;
        }
        // The model must not keep what the disk does not hold. The store writes nothing until the hold
        // goes with this call, so no later write carries the change before it is taken back.
        onMainThread([self, pending, hold = std::move(hold)] {
            if (self) {
                self->takeBack(*pending);
            }
        });
    });
}

void DictionaryMCPBridge::takeBack(Pending& failed) {
    if (failed.takenBack) {
        return;
    }
    // Every change since was checked against a dictionary holding this one, and none is on disk yet:
    // those it would make untrue go with it.
    std::vector<Pending*> chain{&failed};
    const auto at = std::find_if(pending_.begin(), pending_.end(), [&](const auto& pending) { return pending.get() == &failed; });
    if (at != pending_.end()) {
        for (auto later = std::next(at); later != pending_.end(); ++later) {
            Pending& candidate = **later;
            if (!candidate.takenBack && !candidate.settled && std::any_of(chain.begin(), chain.end(), [&](const Pending* earlier) {
                    return candidate.change.restsOn(earlier->change);
                })) {
                chain.push_back(&candidate);
            }
        }
    }
    const auto current = settings_.dictionary();
    auto entries = current;
    for (auto taken = chain.rbegin(); taken != chain.rend(); ++taken) {
        entries = (*taken)->change.undoneFrom(std::move(entries));
        (*taken)->takenBack = true;
    }
    if (entries != current) {
        settings_.storeDictionary(entries);
    }
    for (Pending* taken : chain) {
        taken->settled = true;
        taken->reply(notSavedReply());
    }
}

std::string DictionaryMCPBridge::handle(const std::string& request, const Uuid& generation) {
    json reply;
    const json parsed = parseBoundedJson(request);
    const auto name = parsed.is_object() ? parsed.find("name") : parsed.end();
    if (generation != generation_ || parsed.is_discarded() || !parsed.is_object() || name == parsed.end() ||
        !name->is_string()) {
        reply = json{{"error", kDispatchError}};
    } else if (isLinkTool(name->get<std::string>())) {
        reply = settings_.linkMCPEnabled() ? linkCommands().handle(parsed)
                                           : json{{"error", "Link MCP is disabled. Enable it in Links settings."}};
    } else {
        reply = settings_.dictionaryMCPEnabled()
                    ? dictionaryCommands().handle(parsed)
                    : json{{"error", "Dictionary MCP is disabled. Enable it in Dictionary settings."}};
        if (const auto entry = reply.find("entry"); entry != reply.end() && entry->is_object()) {
            if (const auto id = entry->find("id"); id != entry->end() && id->is_string()) {
                lastNamed_ = Uuid::fromString(id->get<std::string>());
            }
        }
    }
    try {
        return mcp::compactJSON(reply);
    } catch (const std::exception&) {
        return "{}";
    }
}

DictionaryCommands& DictionaryMCPBridge::dictionaryCommands() {
    if (!commands_) {
        auto write = [this](const std::vector<DictionaryEntry>& entries) {
            lastWrite_ = Write{settings_.dictionary(), entries};
            settings_.storeDictionary(entries);
        };
        commands_ = std::make_unique<DictionaryCommands>(
            DictionaryCommands::Access{settings_.dictionary, std::move(write), settings_.dictionaryEditingID});
    }
    return *commands_;
}

LinkMCPCommands& DictionaryMCPBridge::linkCommands() {
    if (!linkCommands_) {
        linkCommands_ = std::make_unique<LinkMCPCommands>(linkStore_());
    }
    return *linkCommands_;
}

}  // namespace koravo
