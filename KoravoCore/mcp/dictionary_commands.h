#pragma once
// The dictionary tools that MCP clients reach through the app: list with paging and a
// revision, add, and update guarded by that revision. Knows no sockets and no settings store.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/settings/dictionary_edit.h"
#include "KoravoCore/settings/dictionary_rules.h"
#include "KoravoCore/mcp/dictionary_snapshot.h"
#include "KoravoCore/support/uuid.h"

namespace koravo {

class DictionaryCommands {
public:
    struct Access {
        // The list as it stands, not copied: it stays valid until the list next changes.
        std::function<const std::vector<DictionaryEntry>*()> read;
        // Stores the whole list at once.
        std::function<void(const std::vector<DictionaryEntry>&)> write;
        // The entry open in the Dictionary tab's alias editor, if any.
        std::function<std::optional<Uuid>()> editingID;
    };

    explicit DictionaryCommands(Access access);
    // Hands each change to `edit` as the change it is, instead of the whole list to `access.write`.
    DictionaryCommands(Access access, std::function<void(DictionaryEdit)> edit);

    // Never throws: every failure becomes {"error": message}.
    nlohmann::json handle(const nlohmann::json& request) const;
    // As handle, with the change it makes handed to `edit` instead.
    using EditSink = std::function<void(DictionaryEdit)>;
    nlohmann::json handle(const nlohmann::json& request, const EditSink& edit) const;
    // The reply to `request` over `entries` (the list on disk) where nothing may be written: an add or
    // update that would write is answered as not saved.
    nlohmann::json answerOver(const nlohmann::json& request, const std::vector<DictionaryEntry>& entries) const;
    // The revision of `entries`, from the snapshot the calls read, so a list just read costs no second digest.
    std::string revision(const std::vector<DictionaryEntry>& entries) const;
    // Whether a reply that wrote nothing tells of the list: a page of it, an existing entry, or a word
    // already taken.
    static bool tellsOfTheList(const nlohmann::json& reply);

    static std::string dictionaryRevision(const std::vector<DictionaryEntry>& entries);

    // The reply to an add or update whose list could not be written.
    static constexpr const char* kNotSavedText = "The dictionary could not be saved. Check the settings folder and retry.";
    static constexpr const char* kExistsText = "This word already exists. List the dictionary and explicitly update its entry.";
    static constexpr const char* kTakenText = "This word already exists";
    static nlohmann::json entryObject(const DictionaryEntry& entry);

    // Compact JSON of a page's entries may take at most this many bytes.
    static constexpr std::size_t kPageBudget = 1'044'479;
    static constexpr std::size_t kMaxEntries = DictionaryRules::kMaxEntries;

private:
    nlohmann::json run(const nlohmann::json& request, const std::vector<DictionaryEntry>* over, const EditSink* edit = nullptr) const;
    nlohmann::json list(const nlohmann::json& arguments, const std::vector<DictionaryEntry>& entries) const;
    // `mayWrite` false: a change is answered as not saved. A change goes to `edit`, else to the access.
    nlohmann::json addOrUpdate(const std::string& name, const nlohmann::json& arguments,
                               const std::vector<DictionaryEntry>& entries, bool mayWrite, const EditSink& edit) const;

    Access access_;
    std::function<void(DictionaryEdit)> edit_;
    // What the last call read; the revision and folded terms of unchanged entries are not made again.
    mutable std::mutex snapshotLock_;
    mutable DictionarySnapshot snapshot_;
};

}  // namespace koravo
