/*
 * Turns one JSON tool request into one JSON reply. handle checks the envelope, then runs execute
 * inside a store transaction; execute refreshes the snapshot before it passes the arguments to
 * list or addOrUpdate. A refusal leaves as a Failure exception, which handle turns into an error
 * object. The snapshot outlives the call, so a path that changes the store must extend, re-read or
 * invalidate it before the next call relies on it.
 */
#include "KoravoCore/mcp/link_mcp_commands.h"

#include <algorithm>
#include <charconv>

#include "KoravoCore/links/link_rules.h"
#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/mcp/tool_arguments.h"

namespace koravo {

namespace {

using json = nlohmann::json;
using DictionarySocket::Failure;
using Link = LinkStore::Link;

[[noreturn]] void fail(const char* message) { throw Failure(message); }

constexpr const char* kUnavailable = "The link database is unavailable. Close other editors and retry.";
constexpr const char* kTakenByAnother = "A name or alias belongs to another saved link. Choose a distinct name or alias.";

// Every case ends in fail, which throws, so no case falls into the next. The call after the switch
// is reached only by a value outside the listed cases and keeps the promise of [[noreturn]].
[[noreturn]] void refuse(LinkRules::Refusal refusal) {
    switch (refusal) {
        case LinkRules::Refusal::url:
            fail("Supply a name and a valid http/https URL (up to 8192 characters)");
        case LinkRules::Refusal::word:
            fail("Names and aliases must be 1...200 characters without control characters");
        case LinkRules::Refusal::nameWithoutLetters:
            fail("Names must contain a letter or digit");
        case LinkRules::Refusal::tooManyAliases:
            fail("At most 30 aliases");
        case LinkRules::Refusal::aliasPunctuation:
            fail("Aliases cannot contain commas or consist only of punctuation");
        case LinkRules::Refusal::nameExists:
            fail("This name already exists. List links and explicitly update its ID.");
        case LinkRules::Refusal::takenByAnother:
            fail(kTakenByAnother);
        case LinkRules::Refusal::full:
            fail("Link catalog is full");
    }
    fail(kUnavailable);
}

// Unwraps the result of a LinkRules check: a refusal becomes the exception that refuse throws, so
// the callers go on with a valid value only.
template <typename T>
T checkedOrFail(std::variant<T, LinkRules::Refusal> checked) {
    if (const auto* refusal = std::get_if<LinkRules::Refusal>(&checked)) {
        refuse(*refusal);
    }
    return std::move(std::get<T>(checked));
}

// Accepts an id only as a string holding nothing but a positive decimal number. from_chars skips
// no spaces and takes no plus sign, and it must stop at the end of the text: "12" gives 12, while
// "12x", "+12", "", "0", "-3" and a number too big for long long give nullopt.
std::optional<long long> parseLinkID(const json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    long long id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

LinkMCPCommands::LinkMCPCommands(LinkStore& store) : store_(store) {}

// The id is written as a string, the one form parseLinkID takes back. A link without a profile
// still has the key, with null.
json LinkMCPCommands::linkObject(const Link& link) {
    return json{{"id", std::to_string(link.id)},
                {"name", link.name},
                {"aliases", link.aliases},
                {"url", link.url.absoluteString()},
                {"profile", link.profile ? json(*link.profile) : json(nullptr)}};
}

namespace {

// A JSON string as compactJSON writes it: the escapes of the JSON writer, then every slash escaped.
void appendString(std::string& out, std::string_view text) { appendJSONString(out, text, /*escapeSlash=*/true); }

}  // namespace

// Must match compactJSON of linkObject byte for byte: revision digests that text,
// LinkSnapshot::take digests this one, and the two have to agree. A key added to linkObject has to
// be added here too, in its sorted place.
std::string LinkMCPCommands::encodedLink(const Link& link) {
    std::string out;
    // Only an estimate: aliases and escapes are not counted, and the string grows when they need
    // more.
    out.reserve(64 + link.name.size() + link.url.absoluteString().size() + (link.profile ? link.profile->size() : 0));
    // The keys in the sorted order of the JSON writer's objects.
    out += "{\"aliases\":[";
    for (std::size_t i = 0; i < link.aliases.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendString(out, link.aliases[i]);
    }
    out += "],\"id\":\"";
    out += std::to_string(link.id);
    out += "\",\"name\":";
    appendString(out, link.name);
    out += ",\"profile\":";
    if (link.profile) {
        appendString(out, *link.profile);
    } else {
        out += "null";
    }
    out += ",\"url\":";
    appendString(out, link.url.absoluteString());
    out += '}';
    return out;
}

// Sorting pointers by id makes the digest independent of the order in which the links are given,
// without copying them. An empty list digests "[]".
std::string LinkMCPCommands::revision(const std::vector<Link>& links) {
    std::vector<const Link*> ordered;
    ordered.reserve(links.size());
    for (const auto& link : links) {
        ordered.push_back(&link);
    }
    std::sort(ordered.begin(), ordered.end(), [](const Link* a, const Link* b) { return a->id < b->id; });
    json array = json::array();
    for (const Link* link : ordered) {
        array.push_back(linkObject(*link));
    }
    return mcp::sha256Hex(mcp::compactJSON(array));
}

json LinkMCPCommands::handle(const json& request) {
    const auto name = request.is_object() ? request.find("name") : request.end();
    const auto arguments = request.is_object() ? request.find("arguments") : request.end();
    if (!request.is_object() || name == request.end() || !name->is_string() || arguments == request.end() ||
        !arguments->is_object()) {
        return json{{"error", "Invalid request"}};
    }
    // Taken before the transaction starts, so the Failure handler can tell whether the call had
    // written anything.
    const LinkStore::ContentStamp before = store_.contentStamp();
    // A rolled-back write leaves the change count moved as if it had stayed; a call refused before it
    // wrote anything leaves the snapshot as true as it was.
    const auto forgetRolledBack = [&] {
        if (store_.contentStamp() != before) {
            snapshot_.invalidate();
        }
    };
    try {
        return store_.transaction([&] { return execute(name->get<std::string>(), *arguments); });
    } catch (const Failure& failure) {
        forgetRolledBack();
        return json{{"error", failure.message()}};
    } catch (const LinkStore::TransactionFailure& failure) {
        // Dropped without comparing stamps: when the failure comes after addOrUpdate has refreshed
        // or extended the snapshot, it already holds content that was not kept.
        snapshot_.invalidate();
        if (failure.kind() == LinkStore::TransactionFailure::Kind::unwritable) {
            return json{{"error", "The link database cannot be written in " + store_.location().parent_path().string() +
                                      " (the disk is full or the folder is read-only). Free some space and retry."}};
        }
        return json{{"error", kUnavailable}};
    } catch (...) {
        // Catches whatever else is thrown, such as the JSON library's exception for text that is
        // not UTF-8, because handle must answer with an object.
        snapshot_.invalidate();
        return json{{"error", kUnavailable}};
    }
}

json LinkMCPCommands::execute(const std::string& tool, const json& arguments) {
    // Done inside the transaction, so the checks and the write that follow work from the links as
    // this transaction sees them.
    snapshot_.refresh(store_);
    if (tool == "list_links") {
        return list(arguments);
    }
    if (tool != "add_link" && tool != "update_link") {
        fail("Unknown tool");
    }
    return addOrUpdate(tool == "update_link", arguments);
}

json LinkMCPCommands::list(const json& arguments) {
    // The callback builds a link's JSON from its index. at does no range check, so the indexes
    // must stay below the size passed here.
    mcp::ListPage page = mcp::listPage(
        arguments, snapshot_.size(), [&](std::size_t i) { return linkObject(snapshot_.at(i)); }, kPageBudget,
        "A saved link is too large. Edit it in Koravo Voice before listing.");
    return mcp::listReply(snapshot_.revision(), std::move(page), snapshot_.size());
}

// Checks the arguments first, then the rules that depend on the saved links, and writes last, so a
// refusal of either kind happens before the store is touched.
json LinkMCPCommands::addOrUpdate(bool isUpdate, const json& arguments) {
    const std::string current = snapshot_.revision();
    // For an add, "id" and "expectedRevision" count as unknown keys, so sending them is refused
    // rather than ignored.
    const bool keysAllowed = isUpdate ? mcp::hasOnlyKeys(arguments, {"id", "expectedRevision", "name", "url", "aliases", "profile"})
                                      : mcp::hasOnlyKeys(arguments, {"name", "url", "aliases", "profile"});
    const auto nameValue = arguments.find("name");
    const auto urlValue = arguments.find("url");
    if (!keysAllowed || nameValue == arguments.end() || !nameValue->is_string() || urlValue == arguments.end() ||
        !urlValue->is_string()) {
        refuse(LinkRules::Refusal::url);
    }
    const auto idValue = arguments.find("id");
    // A missing or malformed id is not reported here: it leaves target empty, and the update fails
    // with "Link not found" once the other arguments have passed.
    const std::optional<long long> id = isUpdate && idValue != arguments.end() ? parseLinkID(*idValue) : std::nullopt;
    const Link* const found = id ? snapshot_.find(*id) : nullptr;
    // A copy, because find points into storage that the refresh after the update replaces, and
    // target->id is still needed then.
    const std::optional<Link> target = found ? std::optional<Link>(*found) : std::nullopt;

    auto url = LinkRules::checkUrl(urlValue->get_ref<const std::string&>(), target ? &target->url : nullptr);
    if (!url) {
        refuse(LinkRules::Refusal::url);
    }
    std::string name = checkedOrFail(LinkRules::checkName(nameValue->get_ref<const std::string&>()));

    std::vector<std::string> aliases;
    const auto aliasesValue = arguments.find("aliases");
    if (aliasesValue != arguments.end()) {
        // The items are checked before the conversion, which would otherwise throw a JSON
        // exception and reach the client as an unavailable database.
        if (!aliasesValue->is_array() ||
            std::any_of(aliasesValue->begin(), aliasesValue->end(), [](const json& item) { return !item.is_string(); })) {
            fail("aliases must be a string array");
        }
        aliases = checkedOrFail(LinkRules::checkAliases(aliasesValue->get<std::vector<std::string>>()));
    } else if (isUpdate) {
        // An add without aliases gets none, but an update has to send the list, since a missing
        // one could not be told from a wish to clear it.
        fail("aliases must be a string array");
    }

    std::optional<std::string> profile;
    const auto profileValue = arguments.find("profile");
    // On an update, a missing profile keeps the stored one, null clears it and a string replaces
    // it. On an add, missing and null both mean no profile.
    if (profileValue == arguments.end()) {
        if (isUpdate && target) {
            profile = target->profile;
        }
    } else if (profileValue->is_string()) {
        profile = checkedOrFail(LinkRules::checkProfile(profileValue->get<std::string>()));
    } else if (!profileValue->is_null()) {
        fail("profile must be a string or null");
    }
    // The four values are moved from here, so the code below must read them through fields.
    const LinkRules::Fields fields = LinkRules::fields(std::move(name), std::move(aliases), std::move(*url), std::move(profile));

    if (isUpdate) {
        if (!target) {
            fail("Link not found");
        }
        const auto revisionValue = arguments.find("expectedRevision");
        // The revision covers every link in the snapshot, so a change to any of them since the
        // client's listing causes a conflict, not just a change to this one.
        if (revisionValue == arguments.end() || !revisionValue->is_string() || revisionValue->get<std::string>() != current) {
            fail("Revision conflict. List links again before updating.");
        }
        if (store_.editingID() == std::optional<long long>(target->id)) {
            fail("This link is being edited in Koravo Voice. Finish editing before retrying.");
        }
        // Asks the store as well as the snapshot, which lacks rows that were left out. The link's
        // own id is allowed, so an update may keep its name.
        if (const auto holder = store_.idOfName(fields.name); holder && *holder != target->id) {
            fail(kTakenByAnother);
        }
        if (LinkRules::clash(fields, snapshot_, target->id)) {
            fail(kTakenByAnother);
        }
    } else {
        // Comes before the check for room, so repeating an add that matches a saved link returns
        // that link even when the catalog is full, and writes nothing.
        const LinkRules::SameName same = LinkRules::sameName(fields, snapshot_);
        if (same.existing) {
            return json{{"entry", linkObject(*same.existing)}, {"revision", current}, {"created", false}};
        }
        if (same.refusal) {
            refuse(*same.refusal);
        }
        // A row that cannot be read is not listed, yet its name is taken in the file.
        if (store_.idOfName(fields.name)) {
            refuse(LinkRules::Refusal::nameExists);
        }
        if (const auto full = LinkRules::room(snapshot_)) {
            refuse(*full);
        }
        if (const auto clash = LinkRules::clash(fields, snapshot_, std::nullopt)) {
            refuse(*clash);
        }
    }

    std::optional<Link> stored;
    if (isUpdate) {
        if (!store_.update(target->id, fields.name, fields.aliases, fields.url, fields.profile)) {
            throw LinkStore::TransactionFailure(store_.lastFailure());
        }
        // The snapshot's digest can only be extended at its end, so a link changed in the middle
        // needs a full new read.
        snapshot_.invalidate();
        snapshot_.refresh(store_);
        const Link* const fresh = snapshot_.find(target->id);
        // The row can be absent although it was written, because the snapshot leaves out a link
        // whose JSON exceeds the page budget. The call then fails instead of returning an entry
        // that could not be listed.
        if (!fresh) {
            throw LinkStore::TransactionFailure();
        }
        stored = *fresh;
    } else {
        stored = store_.insert(fields.name, fields.aliases, fields.url, fields.profile);
        if (!stored) {
            throw LinkStore::TransactionFailure(store_.lastFailure());
        }
        snapshot_.addInserted(*stored, store_);
    }
    // This is the revision after the write, so the client can send it as expectedRevision in its
    // next update without listing again.
    return json{{"entry", linkObject(*stored)}, {"revision", snapshot_.revision()}, {"created", !isUpdate}};
}

}  // namespace koravo
