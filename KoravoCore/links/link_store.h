// The user's saved links: named web addresses with spoken aliases, kept in one SQLite file (table
// `links`). Every value is bound as a statement parameter; no statement text is built from input.
// Used on the main thread only, so it never waits on another connection's lock: a statement that meets
// one fails at once and the next call tries again.
#pragma once

#include "KoravoCore/links/launch_matching_index.h"
#include "KoravoCore/links/web_address.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;

namespace koravo {

class LinkReadingCache;

class LinkStore {
 public:
  struct Link {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> aliases;
    WebAddress url;
    std::optional<std::string> profile;  // opaque browser profile chosen in the links tab
    int useCount = 0;
    bool operator==(const Link&) const = default;
  };

  // A transaction could not begin, commit or complete its write.
  class TransactionFailure : public std::runtime_error {
   public:
    enum class Kind {
      unavailable,  // locked by another connection, or refused for another reason
      unwritable,   // no database could be opened or started, or the disk refused the write (full, read-only)
    };
    explicit TransactionFailure(Kind kind = Kind::unavailable)
        : std::runtime_error(kind == Kind::unwritable ? "the link database cannot be written"
                                                      : "the link database is unavailable"),
          kind_(kind) {}
    Kind kind() const { return kind_; }

   private:
    Kind kind_;
  };

  // Most used first, then newest: the order of `links`, and the statement the link tools read with.
  static constexpr std::string_view kSelectAll =
      "SELECT id, name, aliases, url, profile, use_count FROM links ORDER BY use_count DESC, id DESC";

  // Opens (creating folder and file when missing) and loads the links. Never fails: an unopenable file
  // is logged and leaves a store that reads nothing and refuses every write until a reload or
  // transaction opens it. A file that is no database of this store (not SQLite, damaged pages, another
  // schema, a folder, a pipe, a dangling link, a file this user may not read) is moved aside, logged,
  // and a new empty database is started; one locked by another connection is left as it is and checked
  // again on the next reload or transaction.
  explicit LinkStore(const std::filesystem::path& location);
  // The one store of the application, over defaultPath(), opened on first use. The legacy storage
  // migration of the application shell must have run before.
  static LinkStore& shared();
  // "links.sqlite" in the application's support folder.
  static std::filesystem::path defaultPath();
  ~LinkStore();
  LinkStore(const LinkStore&) = delete;
  LinkStore& operator=(const LinkStore&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  const std::filesystem::path& location() const { return location_; }
  // Why the last write, begin or commit did not complete.
  TransactionFailure::Kind lastFailure() const { return lastFailure_; }
  // Where an unreadable database was moved before a new one was started; handed out once, for the links
  // tab to tell the user.
  std::optional<std::filesystem::path> takeSetAsideNotice() { return std::exchange(setAside_, std::nullopt); }
  bool transactionActive() const { return transactionActive_; }

  // Every saved link in the order of kSelectAll; replaced by a reload after each write outside a
  // transaction and at the end of each transaction. A reload that another connection's lock refuses
  // keeps the links read before.
  const std::vector<Link>& links() const { return links_; }
  // The links as launch targets (row id in decimal, name, aliases) with their keys and readings, made
  // on first use after a reload from the previous ones, so a change costs only the links it touched.
  const LaunchMatching::Index& launchIndex() const;
  // Called after every reload, so views can redraw.
  void setLinksChangedHandler(std::function<void()> handler) { linksChanged_ = std::move(handler); }

  // The link the links tab is editing; the MCP update tool refuses it. The store never changes it.
  std::optional<std::int64_t> editingID() const { return editingID_; }
  void setEditingID(std::optional<std::int64_t> id) { editingID_ = id; }

  // Adds a link without aliases, or, for an existing name (exact match), replaces its URL and profile
  // and keeps aliases, use count and id. False for a blank name, a URL that is no saved-link address, or
  // a statement that did not complete.
  bool save(std::string_view name, const WebAddress& url, const std::optional<std::string>& profile);
  // The new link as read back, or nothing (same checks, or the insert failed).
  std::optional<Link> insert(std::string_view name, const std::vector<std::string>& aliases, const WebAddress& url,
                             const std::optional<std::string>& profile);
  // True when the statement completed, also for an id that names no row.
  bool update(std::int64_t id, std::string_view name, const std::vector<std::string>& aliases,
              const WebAddress& url, const std::optional<std::string>& profile);
  // Counts one launch and stamps its time; false when the write did not complete.
  bool recordUse(std::int64_t id);
  // False when the delete did not complete.
  bool remove(std::int64_t id);

  // Runs `body` inside one "BEGIN IMMEDIATE" transaction and returns its result. Throws
  // TransactionFailure when a transaction is already active, when it cannot begin or commit; an
  // exception from the body rolls back and is rethrown. `links` is reloaded at the end, unless the
  // transaction committed without writing a row.
  template <typename Body>
  std::invoke_result_t<Body&> transaction(Body&& body);

  // The decoded rows of a SELECT of the six columns of kSelectAll; rows without a name, with text that is
  // not UTF-8 (logged) or with a URL that does not parse are left out (they stay in the file). Room for
  // `expectedRows` is made first, so a long list is not moved as it grows. `finished`, when given, is
  // set false when another connection's lock stopped the read.
  std::vector<Link> query(std::string_view statement, const std::vector<std::optional<std::string>>& values = {},
                          std::size_t expectedRows = 0, bool* finished = nullptr) const;
  // The row that holds exactly this name, also one left out of `links` because it cannot be read; its
  // name is still taken in the file.
  std::optional<std::int64_t> idOfName(std::string_view name) const;
  // The one log line of a row that is left out because it cannot be read or sent, stamped with the
  // caller's place.
  static void logSkippedRow(std::int64_t id, std::source_location where = std::source_location::current());
  // Binds the values in order (text, or null for an absent value), steps once; true when done.
  bool execute(std::string_view statement, const std::vector<std::optional<std::string>>& values = {});

  void reload();

  // Moves whenever the table may have changed: a commit by another connection or a row written by
  // this one. Equal stamps mean the rows read under the first are still the rows.
  struct ContentStamp {
    std::int64_t otherWriters = -1;
    std::int64_t ownChanges = -1;
    bool operator==(const ContentStamp&) const = default;
  };
  ContentStamp contentStamp() const;
  // True while `links` holds what kSelectAll reads now, so a reader may take them instead. Never while
  // the stamp cannot be read.
  bool linksAreCurrent() const {
    return db_ != nullptr && linksStamp_.otherWriters >= 0 && linksStamp_ == contentStamp();
  }
  // Moves whenever `links` is read again or changed, so a reader that points into it knows when its
  // pointers may have gone.
  std::uint64_t linksVersion() const { return linksVersion_; }

 private:
  // Opens the database at location_, moving an unreadable one aside first.
  void open();
  // Checks a database that was locked when it was opened; false while it still is.
  bool ensureChecked();
  bool moveAside();
  void failOpen();
  void readLinks();
  // Every readable row in the order of kSelectAll; nothing when a lock stopped the read.
  std::optional<std::vector<Link>> readInStoreOrder() const;
  // query, telling whether every use count read was a whole number of int's range and whether the read
  // went to the end (false when a lock stopped it).
  std::vector<Link> read(std::string_view statement, const std::vector<std::optional<std::string>>& values,
                         std::size_t expectedRows, bool* wholeCounts, bool* finished) const;
  // The rows of the table, readable or not.
  std::size_t rowCount() const;
  void beginTransaction();
  bool commitTransaction();
  void rollbackTransaction();

  std::filesystem::path location_;
  sqlite3* db_ = nullptr;
  // False while the open database could not be checked because another connection locked it.
  bool checked_ = true;
  // Set while opening fails, so that the retries log nothing new.
  bool openFailed_ = false;
  TransactionFailure::Kind lastFailure_ = TransactionFailure::Kind::unavailable;
  std::optional<std::filesystem::path> setAside_;
  bool transactionActive_ = false;
  // This connection's change count when the transaction began: one that wrote nothing needs no reload.
  std::int64_t changesAtBegin_ = 0;
  std::optional<std::int64_t> editingID_;
  std::vector<Link> links_;
  // The other writers' stamp when links_ was read, and the rows this transaction inserted: a commit
  // that only added rows, with nobody else writing since, puts those rows in instead of reading all.
  std::int64_t otherWritersAtRead_ = -1;
  ContentStamp linksStamp_;
  std::uint64_t linksVersion_ = 0;
  std::vector<Link> insertedInTransaction_;
  // Before the index, which reads through it.
  mutable std::unique_ptr<LinkReadingCache> readingCache_;
  mutable std::unique_ptr<LaunchMatching::Index> launchIndex_;
  mutable bool launchIndexCurrent_ = false;
  std::function<void()> linksChanged_;
};

template <typename Body>
std::invoke_result_t<Body&> LinkStore::transaction(Body&& body) {
  using Result = std::invoke_result_t<Body&>;
  beginTransaction();
  if constexpr (std::is_void_v<Result>) {
    try {
      body();
    } catch (...) {
      rollbackTransaction();
      throw;
    }
    if (!commitTransaction()) {
      const auto why = lastFailure_;
      rollbackTransaction();
      throw TransactionFailure(why);
    }
  } else {
    std::optional<Result> result;
    try {
      result.emplace(body());
    } catch (...) {
      rollbackTransaction();
      throw;
    }
    if (!commitTransaction()) {
      const auto why = lastFailure_;
      rollbackTransaction();
      throw TransactionFailure(why);
    }
    return std::move(*result);
  }
}

}  // namespace koravo
