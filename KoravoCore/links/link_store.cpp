#include "KoravoCore/links/link_store.h"

#include "KoravoCore/links/link_reading_cache.h"
#include "KoravoCore/links/link_rules.h"
#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/support/kept_aside.h"
#include "KoravoCore/support/private_folders.h"
#include "KoravoCore/text/japanese_tokenizer.h"
#include "KoravoCore/text/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <system_error>

namespace koravo {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS links (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    name TEXT NOT NULL,\n"
    "    aliases TEXT NOT NULL DEFAULT '',\n"
    "    url TEXT NOT NULL,\n"
    "    profile TEXT,\n"
    "    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),\n"
    "    used_at TEXT,\n"
    "    use_count INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS links_name ON links(name);";

constexpr std::string_view kSave =
    "INSERT INTO links (name, url, profile) VALUES (?, ?, ?)\n"
    "ON CONFLICT(name) DO UPDATE SET url = excluded.url, profile = excluded.profile";
constexpr std::string_view kInsert = "INSERT INTO links (name, aliases, url, profile) VALUES (?, ?, ?, ?)";
constexpr std::string_view kUpdate = "UPDATE links SET name = ?, aliases = ?, url = ?, profile = ? WHERE id = ?";
constexpr std::string_view kRecordUse =
    "UPDATE links SET use_count = use_count + 1, used_at = datetime('now', 'localtime') WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM links WHERE id = ?";
constexpr std::string_view kSelectIdOfName = "SELECT id FROM links WHERE name = ?";
// The rows as the table holds them, newest first: SQLite reads them so without sorting them.
constexpr std::string_view kSelectNewestFirst =
    "SELECT id, name, aliases, url, profile, use_count FROM links ORDER BY id DESC";
constexpr std::string_view kSelectOne = "SELECT id, name, aliases, url, profile, use_count FROM links WHERE id = ?";

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* db, std::string_view sql) {
  if (db == nullptr) return nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return Statement(s);
}

void bind(sqlite3_stmt* s, const std::vector<std::optional<std::string>>& values) {
  int position = 1;
  for (const auto& v : values) {
    if (v) {
      sqlite3_bind_text(s, position, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(s, position);
    }
    ++position;
  }
}

std::optional<std::string> textColumn(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  const int size = sqlite3_column_bytes(s, column);
  return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

// Pieces between commas, trimmed of spaces and tabs (not line breaks), empty ones dropped.
std::vector<std::string> splitAliases(std::string_view joined) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t comma = joined.find(',', start);
    if (comma == std::string_view::npos) comma = joined.size();
    std::string_view piece = joined.substr(start, comma - start);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

std::string joinAliases(const std::vector<std::string>& aliases) {
  std::string out;
  for (std::size_t i = 0; i < aliases.size(); ++i) {
    if (i > 0) out += ',';
    out += aliases[i];
  }
  return out;
}

bool acceptable(std::string_view name, const WebAddress& url) {
  return !text::trimmed(name).empty() && SavedLinkURL::normalize(url.absoluteString()).has_value();
}

// Most used first; links used as often keep their order. Each link is moved once at most.
void mostUsedFirst(std::vector<LinkStore::Link>& links) {
  const auto moreUsed = [](const LinkStore::Link& a, const LinkStore::Link& b) { return a.useCount > b.useCount; };
  if (std::is_sorted(links.begin(), links.end(), moreUsed)) return;
  std::vector<std::uint32_t> order(links.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return moreUsed(links[a], links[b]); });
  // Puts links[order[i]] at i, one cycle of the permutation at a time.
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    LinkStore::Link held = std::move(links[start]);
    std::uint32_t at = start;
    while (order[at] != start) {
      const std::uint32_t from = order[at];
      links[at] = std::move(links[from]);
      order[at] = at;
      at = from;
    }
    links[at] = std::move(held);
    order[at] = at;
  }
}

enum class Health { ours, locked, notOurs, unusable };

Health healthOf(int result) {
  switch (result & 0xff) {
    case SQLITE_OK:
      return Health::ours;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Health::locked;
    // The disk, the permissions or the memory failed, not the file's content: it may read fine later.
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
    case SQLITE_PROTOCOL:
      return Health::unusable;
    default:
      return Health::notOurs;
  }
}

// Whether the store can work on this database: the schema is in place, every statement of the store
// prepares against it, and its pages read back sound.
Health check(sqlite3* db) {
  // An existing table of another shape shows in the statements below.
  if (const int result = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr); result != SQLITE_OK) {
    return healthOf(result);
  }
  for (const std::string_view sql : {LinkStore::kSelectAll, kSave, kInsert, kUpdate, kRecordUse, kDelete}) {
    sqlite3_stmt* s = nullptr;
    const int result = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    sqlite3_finalize(s);
    if (result != SQLITE_OK) return healthOf(result);
  }
  Statement s = prepare(db, "PRAGMA quick_check");
  if (!s) return healthOf(sqlite3_errcode(db));
  const int result = sqlite3_step(s.get());
  if (result != SQLITE_ROW) return result == SQLITE_DONE ? Health::ours : healthOf(result);
  const auto verdict = textColumn(s.get(), 0);
  return verdict == "ok" ? Health::ours : Health::notOurs;
}

// Why the store cannot work on a write that failed with this result.
LinkStore::TransactionFailure::Kind failureOf(int result) {
  switch (result & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
      return LinkStore::TransactionFailure::Kind::unwritable;
    default:
      return LinkStore::TransactionFailure::Kind::unavailable;
  }
}

// Whether what stands where the database goes can be no database of this store: a folder, a pipe or a
// device (opening a pipe would block), a link to nothing, or a file this user may not read. A link to a
// database is followed.
bool isNoDatabase(const std::filesystem::path& location) {
  struct stat status {};
  if (::lstat(location.c_str(), &status) != 0) return false;
  if (S_ISLNK(status.st_mode) && ::stat(location.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ELOOP || errno == ENOTDIR;
  }
  if (!S_ISREG(status.st_mode)) return true;
  const int fd = ::open(location.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

// Renames without ever replacing what is at `to`.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

LinkStore::LinkStore(const std::filesystem::path& location) : location_(location) {
  open();
  readLinks();
}

void LinkStore::open() {
  const bool onDisk = !location_.empty() && location_ != ":memory:";
  if (onDisk && location_.has_parent_path()) makePrivateFolders(location_.parent_path());
  if (onDisk && isNoDatabase(location_) && !moveAside()) {
    failOpen();
    return;
  }
  // Twice at most: a database that is not ours is moved aside once and a new one started.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // SQLite would create the file with the umask's mode (often world-readable) and gives its journal
    // the database's mode, so an empty database file is made private first.
    if (onDisk) {
      const int created = ::open(location_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (created >= 0) ::close(created);
    }
    sqlite3* db = nullptr;
    // One thread uses the store, so its connection takes no lock around every call.
    if (sqlite3_open_v2(location_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      if (!openFailed_) debugLog("[Links] 開けない: " + location_.string());
      sqlite3_close(db);
      failOpen();
      return;
    }
    // No busy time-out: SQLite's would sleep on this thread for each statement that meets another
    // program's lock.
    const Health health = check(db);
    if (health != Health::notOurs || !onDisk) {
      db_ = db;
      // A disk that refused the schema is tried again, like a lock.
      checked_ = health == Health::ours || health == Health::notOurs;
      openFailed_ = false;
      return;
    }
    sqlite3_close(db);
    if (attempt > 0) {
      if (!openFailed_) debugLog("[Links] 開けない: " + location_.string());
      failOpen();
      return;
    }
    if (!moveAside()) {
      failOpen();
      return;
    }
  }
}

void LinkStore::failOpen() {
  openFailed_ = true;
  lastFailure_ = TransactionFailure::Kind::unwritable;
}

bool LinkStore::moveAside() {
  std::optional<std::filesystem::path> aside = keepFileAside(location_, KeepAside::move);
  if (!aside) {
    if (!openFailed_) {
      debugLog("[Links] 読めないデータベースを退避できない: " + location_.string() + ": " + std::strerror(errno));
    }
    return false;
  }
  // A journal left beside the new database would be played back into it.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    auto companion = location_;
    companion += suffix;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(companion, error))) continue;
    auto moved = *aside;
    moved += suffix;
    if (!renameNoReplace(companion, moved)) {
      if (!openFailed_) debugLog("[Links] 読めないデータベースのジャーナルを退避できない: " + companion.string());
      return false;
    }
  }
  debugLog("[Links] 読めないデータベースを退避して新しく始めた: " + aside->string());
  setAside_ = std::move(aside);
  return true;
}

bool LinkStore::ensureChecked() {
  if (db_ == nullptr) {
    // What kept it from opening (a folder that could not be written, a file that could not be moved
    // aside) may have gone.
    open();
    if (db_ == nullptr) return false;
    readLinks();
  }
  if (checked_) return true;
  const Health health = check(db_);
  if (health == Health::locked || health == Health::unusable) {
    lastFailure_ = health == Health::locked ? TransactionFailure::Kind::unavailable : TransactionFailure::Kind::unwritable;
    return false;
  }
  checked_ = true;
  if (health == Health::notOurs) {
    sqlite3_close(db_);
    db_ = nullptr;
    if (moveAside()) open();
  }
  // What was read while it was locked is nothing.
  readLinks();
  return true;
}

LinkStore::~LinkStore() { sqlite3_close(db_); }

std::filesystem::path LinkStore::defaultPath() {
  legacyMigrationResult();
  return appSupportDirectory() / "links.sqlite";
}

LinkStore& LinkStore::shared() {
  static LinkStore store(defaultPath());
  return store;
}

void LinkStore::reload() {
  ensureChecked();
  readLinks();
}

void LinkStore::readLinks() {
  const ContentStamp stamp = contentStamp();
  std::optional<std::vector<Link>> links = readInStoreOrder();
  // Another program's lock: the links read before stay, and are not current.
  if (!links) return;
  linksStamp_ = stamp;
  otherWritersAtRead_ = stamp.otherWriters;
  links_ = std::move(*links);
  ++linksVersion_;
  launchIndexCurrent_ = false;
  if (linksChanged_) linksChanged_();
}

const LaunchMatching::Index& LinkStore::launchIndex() const {
  if (!launchIndexCurrent_ || !launchIndex_) {
    std::vector<LaunchMatching::Entry> entries;
    entries.reserve(links_.size());
    for (const Link& link : links_) entries.push_back({std::to_string(link.id), link.name, link.aliases});
    LaunchMatching::RomajiKey read = LaunchMatching::Index::tokenizerReading;
    std::function<void(const LaunchMatching::Index&)> keep;
    if (!location_.empty() && location_ != ":memory:") {
      if (!readingCache_) {
        auto file = location_;
        file.replace_extension(".readings");
        readingCache_ = std::make_unique<LinkReadingCache>(file, text::japaneseTokenizer().identity(),
                                                           LaunchMatching::Index::tokenizerReading);
      }
      readingCache_->expect(entries);
      read = [cache = readingCache_.get()](std::string_view text) { return cache->reading(text); };
      keep = [cache = readingCache_.get()](const LaunchMatching::Index& index) { cache->save(index.entries()); };
    }
    launchIndex_ = std::make_unique<LaunchMatching::Index>(std::move(entries), std::move(read), launchIndex_.get(),
                                                           std::move(keep));
    launchIndexCurrent_ = true;
  }
  return *launchIndex_;
}

std::optional<std::vector<LinkStore::Link>> LinkStore::readInStoreOrder() const {
  // Room for as many as the links' rules let a list hold, not for whatever another program left there.
  const std::size_t expected = std::min(rowCount(), LinkRules::kMaxLinks);
  // Sorting the rows here costs far less than SQLite's sort of all their columns. A use count that is
  // no whole number (another program's) goes by SQLite's own order of values.
  bool wholeCounts = true;
  bool finished = true;
  std::vector<Link> links = read(kSelectNewestFirst, {}, expected, &wholeCounts, &finished);
  if (finished && !wholeCounts) links = read(kSelectAll, {}, expected, nullptr, &finished);
  if (!finished) return std::nullopt;
  if (wholeCounts) mostUsedFirst(links);
  return links;
}

std::vector<LinkStore::Link> LinkStore::query(std::string_view statement,
                                              const std::vector<std::optional<std::string>>& values,
                                              std::size_t expectedRows, bool* finished) const {
  return read(statement, values, expectedRows, nullptr, finished);
}

std::vector<LinkStore::Link> LinkStore::read(std::string_view statement,
                                             const std::vector<std::optional<std::string>>& values,
                                             std::size_t expectedRows, bool* wholeCounts, bool* finished) const {
  std::vector<Link> out;
  const auto stoppedByLock = [&](int result) {
    if (finished != nullptr && healthOf(result) == Health::locked) *finished = false;
    return out;
  };
  // A store that never opened reads nothing, and nothing is what it holds.
  if (db_ == nullptr) return out;
  Statement s = prepare(db_, statement);
  if (!s) return stoppedByLock(sqlite3_errcode(db_));
  out.reserve(expectedRows);
  bind(s.get(), values);
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(s.get())) == SQLITE_ROW) {
    auto name = textColumn(s.get(), 1);
    if (!name) continue;
    auto urlText = textColumn(s.get(), 3);
    if (!urlText) continue;
    auto aliases = textColumn(s.get(), 2);
    auto profile = textColumn(s.get(), 4);
    // Another program may have written bytes that are not text; such a row cannot be shown or
    // sent, and must not take every other link down with it.
    if (!text::isValidUtf8(*name) || !text::isValidUtf8(*urlText) || !text::isValidUtf8(aliases.value_or("")) ||
        !text::isValidUtf8(profile.value_or(""))) {
      logSkippedRow(sqlite3_column_int64(s.get(), 0));
      continue;
    }
    auto url = WebAddress::parse(*urlText);
    if (!url) continue;
    if (profile && profile->empty()) profile.reset();
    if (wholeCounts != nullptr && (sqlite3_column_type(s.get(), 5) != SQLITE_INTEGER ||
                                   sqlite3_column_int64(s.get(), 5) != sqlite3_column_int(s.get(), 5))) {
      *wholeCounts = false;
    }
    out.push_back(Link{sqlite3_column_int64(s.get(), 0), std::move(*name),
                       splitAliases(aliases.value_or("")), std::move(*url), std::move(profile),
                       sqlite3_column_int(s.get(), 5)});
  }
  if (result != SQLITE_DONE) return stoppedByLock(result);
  return out;
}

std::size_t LinkStore::rowCount() const {
  Statement s = prepare(db_, "SELECT count(*) FROM links");
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return 0;
  return static_cast<std::size_t>(std::max<sqlite3_int64>(sqlite3_column_int64(s.get(), 0), 0));
}

void LinkStore::logSkippedRow(std::int64_t id, std::source_location where) {
  debugLog("[Links] 読めない行を飛ばした: id " + std::to_string(id), where);
}

std::optional<std::int64_t> LinkStore::idOfName(std::string_view name) const {
  Statement s = prepare(db_, kSelectIdOfName);
  if (!s) return std::nullopt;
  bind(s.get(), {std::string(name)});
  if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(s.get(), 0);
}

bool LinkStore::execute(std::string_view statement, const std::vector<std::optional<std::string>>& values) {
  if (db_ == nullptr) {
    lastFailure_ = TransactionFailure::Kind::unwritable;
    return false;
  }
  Statement s = prepare(db_, statement);
  if (!s) {
    lastFailure_ = failureOf(sqlite3_errcode(db_));
    return false;
  }
  bind(s.get(), values);
  const int result = sqlite3_step(s.get());
  if (result == SQLITE_DONE) return true;
  lastFailure_ = failureOf(result);
  return false;
}

bool LinkStore::save(std::string_view name, const WebAddress& url, const std::optional<std::string>& profile) {
  if (!acceptable(name, url)) return false;
  const bool done = execute(kSave, {std::string(name), url.absoluteString(), profile});
  if (!transactionActive_) reload();
  return done;
}

std::optional<LinkStore::Link> LinkStore::insert(std::string_view name, const std::vector<std::string>& aliases,
                                                 const WebAddress& url, const std::optional<std::string>& profile) {
  if (!acceptable(name, url) || db_ == nullptr) return std::nullopt;
  const bool done = execute(kInsert, {std::string(name), joinAliases(aliases), url.absoluteString(), profile});
  std::optional<Link> inserted;
  if (done) {
    // Only the new row is read back.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    auto rows = query(kSelectOne, {std::to_string(id)});
    if (!rows.empty()) inserted = std::move(rows.front());
    if (inserted && transactionActive_) insertedInTransaction_.push_back(*inserted);
  }
  if (!transactionActive_) reload();
  return inserted;
}

bool LinkStore::update(std::int64_t id, std::string_view name, const std::vector<std::string>& aliases,
                       const WebAddress& url, const std::optional<std::string>& profile) {
  if (!acceptable(name, url)) return false;
  const bool done =
      execute(kUpdate, {std::string(name), joinAliases(aliases), url.absoluteString(), profile, std::to_string(id)});
  if (!transactionActive_) reload();
  return done;
}

bool LinkStore::recordUse(std::int64_t id) {
  const bool done = execute(kRecordUse, {std::to_string(id)});
  if (!transactionActive_) reload();
  return done;
}

bool LinkStore::remove(std::int64_t id) {
  const bool done = execute(kDelete, {std::to_string(id)});
  if (!transactionActive_) reload();
  return done;
}

void LinkStore::beginTransaction() {
  if (transactionActive_) throw TransactionFailure();
  if (!ensureChecked() || !execute("BEGIN IMMEDIATE")) throw TransactionFailure(lastFailure_);
  transactionActive_ = true;
  changesAtBegin_ = sqlite3_total_changes64(db_);
  insertedInTransaction_.clear();
}

bool LinkStore::commitTransaction() {
  if (!execute("COMMIT")) return false;
  transactionActive_ = false;
  const auto changes = static_cast<std::size_t>(sqlite3_total_changes64(db_) - changesAtBegin_);
  std::vector<Link> inserted = std::move(insertedInTransaction_);
  insertedInTransaction_.clear();
  if (changes == 0) return true;
  if (changes != inserted.size() || contentStamp().otherWriters != otherWritersAtRead_) {
    reload();
    return true;
  }
  // Most used first, then newest: a new row goes before every row it outranks.
  for (Link& link : inserted) {
    const auto at = std::lower_bound(links_.begin(), links_.end(), link, [](const Link& a, const Link& b) {
      return a.useCount > b.useCount || (a.useCount == b.useCount && a.id > b.id);
    });
    links_.insert(at, std::move(link));
  }
  ++linksVersion_;
  linksStamp_ = contentStamp();
  launchIndexCurrent_ = false;
  if (linksChanged_) linksChanged_();
  return true;
}

LinkStore::ContentStamp LinkStore::contentStamp() const {
  if (db_ == nullptr) return {};
  ContentStamp stamp;
  if (Statement s = prepare(db_, "PRAGMA data_version"); s && sqlite3_step(s.get()) == SQLITE_ROW) {
    stamp.otherWriters = sqlite3_column_int64(s.get(), 0);
  }
  stamp.ownChanges = sqlite3_total_changes64(db_);
  return stamp;
}

void LinkStore::rollbackTransaction() {
  const bool wrote = db_ != nullptr && sqlite3_total_changes64(db_) != changesAtBegin_;
  execute("ROLLBACK");
  transactionActive_ = false;
  // Nothing read during the transaction went into `links`, so one that wrote nothing leaves it true.
  if (wrote) reload();
}

}  // namespace koravo
