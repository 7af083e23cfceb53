/*
 * Answers one tool request against the dictionary and turns failures into error replies. A request
 * enters through handle or answerOver; run then takes the snapshot lock, picks the live or the
 * given list, brings the snapshot to it and passes the call to list or addOrUpdate. Both take the
 * revision from the snapshot, and addOrUpdate its duplicate check too, so the snapshot must match
 * the list before they start. After a write it is brought up to date again, so the reply carries
 * the new revision. Changes leave as an edit for a sink, or as a whole list through access_.write.
 */
#include "KoravoCore/mcp/dictionary_commands.h"

#include <algorithm>

#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/mcp/mcp_json.h"
#include "KoravoCore/settings/dictionary_rules.h"
#include "KoravoCore/mcp/tool_arguments.h"

namespace koravo {

namespace {

using json = nlohmann::json;
using DictionarySocket::Failure;

[[noreturn]] void fail(const char* message) { throw Failure(message); }

constexpr const char* kAliasesRule = "aliases must be a string array";

// fail does not return, so the cases need no break, and the last line is reached only by a value
// outside them. The exists case has to use kExistsText, since tellsOfTheList knows that reply by
// its exact text.
[[noreturn]] void refuse(DictionaryRules::Refusal refusal) {
    switch (refusal) {
        case DictionaryRules::Refusal::word:
        case DictionaryRules::Refusal::tooLong:
        case DictionaryRules::Refusal::untypable:
            fail("Words must be 1...200 characters without control characters");
        case DictionaryRules::Refusal::tooManyAliases:
            fail("At most 30 aliases");
        case DictionaryRules::Refusal::exists:
            fail(DictionaryCommands::kExistsText);
        case DictionaryRules::Refusal::full:
            fail("Dictionary is full");
    }
    fail("Invalid arguments");
}

template <typename T>
T checkedOrFail(std::variant<T, DictionaryRules::Refusal> checked) {
    if (const auto* refusal = std::get_if<DictionaryRules::Refusal>(&checked)) {
        refuse(*refusal);
    }
    return std::move(std::get<T>(checked));
}

}  // namespace

DictionaryCommands::DictionaryCommands(Access access) : access_(std::move(access)) {}

DictionaryCommands::DictionaryCommands(Access access, std::function<void(DictionaryEdit)> edit)
    : access_(std::move(access)), edit_(std::move(edit)) {}

// An error counts when its whole text equals one of two constants, so other errors, such as
// kNotSavedText, must keep a different wording.
bool DictionaryCommands::tellsOfTheList(const json& reply) {
    const auto error = reply.find("error");
    if (error == reply.end()) {
        return reply.contains("entry") || reply.contains("revision");
    }
    return *error == kExistsText || *error == kTakenText;
}

std::string DictionaryCommands::revision(const std::vector<DictionaryEntry>& entries) const {
    std::lock_guard lock(snapshotLock_);
    snapshot_.update(entries);
    return snapshot_.revision();
}

// The revision digests this same object, so a field added or renamed here changes the revision of
// every non-empty list, and revisions that clients still hold stop matching.
json DictionaryCommands::entryObject(const DictionaryEntry& entry) {
    return json{{"id", entry.id.toString()}, {"term", entry.term}, {"aliases", entry.aliases}};
}

std::string DictionaryCommands::dictionaryRevision(const std::vector<DictionaryEntry>& entries) {
    std::string encoded;
    try {
        json array = json::array();
        for (const auto& entry : entries) {
            array.push_back(entryObject(entry));
        }
        encoded = mcp::compactJSON(array);
    } catch (const json::exception&) {
        // One entry that cannot be written as JSON leaves the digest of empty text.
        // DictionarySnapshot::refresh does the same, so both ways of making a revision agree.
        encoded.clear();
    }
    return mcp::sha256Hex(encoded);
}

json DictionaryCommands::handle(const json& request) const { return run(request, nullptr); }

json DictionaryCommands::handle(const json& request, const EditSink& edit) const { return run(request, nullptr, &edit); }

json DictionaryCommands::answerOver(const json& request, const std::vector<DictionaryEntry>& entries) const {
    return run(request, &entries);
}

json DictionaryCommands::run(const json& request, const std::vector<DictionaryEntry>* over, const EditSink* edit) const {
    try {
        const auto name = request.find("name");
        const auto arguments = request.find("arguments");
        if (!request.is_object() || name == request.end() || !name->is_string() || arguments == request.end() ||
            !arguments->is_object()) {
            fail("Invalid request");
        }
        // Held until the reply is made, through the read, the write and the edit sink. The mutex
        // is not recursive, so none of those callbacks may call handle, answerOver or revision on
        // this object.
        std::lock_guard lock(snapshotLock_);
        const std::vector<DictionaryEntry>& entries = over ? *over : *access_.read();
        snapshot_.update(entries);
        const auto& tool = name->get_ref<const std::string&>();
        if (tool == "list_dictionary") {
            return list(*arguments, entries);
        }
        if (tool == "add_dictionary_entry" || tool == "update_dictionary_entry") {
            // A list passed in by answerOver must not be written, so `over` alone decides
            // mayWrite. An empty sink counts as none and falls back to edit_, which may be empty
            // too.
            return addOrUpdate(tool, *arguments, entries, over == nullptr, edit && *edit ? *edit : edit_);
        }
        fail("Unknown tool");
    } catch (const Failure& failure) {
        return json{{"error", failure.message()}};
    } catch (const std::exception& error) {
        return json{{"error", error.what()}};
    }
}

json DictionaryCommands::list(const json& arguments, const std::vector<DictionaryEntry>& entries) const {
    mcp::ListPage page = mcp::listPage(
        arguments, entries.size(), [&](std::size_t i) { return entryObject(entries[i]); }, kPageBudget,
        "A dictionary entry is too large. Edit it in Koravo Voice before listing.");
    return mcp::listReply(snapshot_.revision(), std::move(page), entries.size());
}

json DictionaryCommands::addOrUpdate(const std::string& tool, const json& arguments,
                                     const std::vector<DictionaryEntry>& entries, bool mayWrite, const EditSink& edit) const {
    const bool isUpdate = tool == "update_dictionary_entry";
    const bool keysAllowed = isUpdate ? mcp::hasOnlyKeys(arguments, {"id", "expectedRevision", "term", "aliases"})
                                      : mcp::hasOnlyKeys(arguments, {"term", "aliases"});
    const auto termValue = arguments.find("term");
    if (!keysAllowed || termValue == arguments.end() || !termValue->is_string()) {
        fail("Invalid arguments");
    }
    const std::string term = checkedOrFail(DictionaryRules::checkTerm(termValue->get_ref<const std::string&>()));

    std::vector<std::string> aliases;
    const auto aliasesValue = arguments.find("aliases");
    if (aliasesValue != arguments.end()) {
        if (!aliasesValue->is_array() ||
            std::any_of(aliasesValue->begin(), aliasesValue->end(), [](const json& item) { return !item.is_string(); })) {
            fail(kAliasesRule);
        }
        aliases = checkedOrFail(DictionaryRules::checkAliases(aliasesValue->get<std::vector<std::string>>()));
    } else if (isUpdate) {
        // An update replaces the whole entry, so a missing list is refused; taken as empty it
        // would wipe the stored aliases. An add without aliases starts with none.
        fail(kAliasesRule);
    }

    // Has to fold as the snapshot folds its terms, or the lookups below would miss a stored
    // spelling.
    const std::string termKey = DictionaryRules::termKey(term);

    if (!isUpdate) {
        // Where the tab stored several spellings of one word, the first of them answers for all.
        const auto matchPosition = snapshot_.firstWithFoldedTerm(termKey);
        const auto match = matchPosition ? entries.begin() + static_cast<std::ptrdiff_t>(*matchPosition) : entries.end();
        const auto addition = DictionaryRules::add({term, aliases}, entries.size(), match != entries.end() ? &*match : nullptr);
        if (addition.refusal) {
            refuse(*addition.refusal);
        }
        if (addition.existing) {
            return json{{"entry", entryObject(*match)}, {"revision", snapshot_.revision()}, {"created", false}};
        }
        // Comes after the reply for an existing entry, so answerOver can still confirm a word
        // already on disk and refuses just an add that would need a write.
        if (!mayWrite) {
            fail(kNotSavedText);
        }
        DictionaryEntry created{Uuid::random(), term, aliases};
        if (edit) {
            // `entries` may be the list the edit changes: nothing of it is read after.
            edit(DictionaryEdit::append({created}, DictionaryEdit::Source::client));
        } else {
            auto changed = entries;
            changed.push_back(created);
            access_.write(changed);
        }
        // Read again, since the change may have made the earlier list invalid. A sink has to apply
        // its edit before it returns, or the revision in the reply will not cover the new entry.
        snapshot_.update(*access_.read());
        return json{{"entry", entryObject(created)}, {"revision", snapshot_.revision()}, {"created", true}};
    }

    const auto idValue = arguments.find("id");
    std::optional<Uuid> id;
    if (idValue != arguments.end() && idValue->is_string()) {
        id = Uuid::fromString(idValue->get<std::string>());
    }
    const auto target = id ? std::find_if(entries.begin(), entries.end(),
                                          [&](const DictionaryEntry& entry) { return entry.id == *id; })
                           : entries.end();
    if (target == entries.end()) {
        fail("Entry not found");
    }
    // The revision covers the whole list, so a change to another entry conflicts too: a client
    // that listed at revision A, before an add moved the list to B, must list again.
    const auto revisionValue = arguments.find("expectedRevision");
    if (revisionValue == arguments.end() || !revisionValue->is_string() ||
        revisionValue->get<std::string>() != snapshot_.revision()) {
        fail("Revision conflict. List the dictionary again before updating.");
    }
    if (const auto editing = access_.editingID(); editing && *editing == target->id) {
        fail("This entry is being edited in Koravo Voice. Finish editing before retrying.");
    }
    // An entry keeps its own term as stored, so entries the tab made beside another spelling of the same
    // word stay editable; any other change to a stored word is refused, or two entries could end up
    // with the same term.
    const auto position = static_cast<std::size_t>(target - entries.begin());
    // With "Foo" at 0 and "foo" at 3, updating 3 with "foo" passes as unchanged, while "FOO" is
    // refused because the first match, 0, is not 3. A lone "foo" may become "Foo", as it finds
    // only itself.
    if (term != target->term && snapshot_.hasFoldedTermBesides(termKey, position)) {
        fail(kTakenText);
    }
    if (!mayWrite) {
        fail(kNotSavedText);
    }
    // Built before the edit, which may change the list that `target` points into; nothing below
    // uses `target` again.
    const DictionaryEntry updated{target->id, term, aliases};
    if (edit) {
        edit(DictionaryEdit::update(updated, DictionaryEdit::Source::client));
    } else {
        auto changed = entries;
        changed[position] = updated;
        access_.write(changed);
    }
    snapshot_.update(*access_.read());
    return json{{"entry", entryObject(updated)}, {"revision", snapshot_.revision()}, {"created", false}};
}

}  // namespace koravo
