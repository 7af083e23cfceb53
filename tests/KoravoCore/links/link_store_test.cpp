#include "KoravoCore/links/link_store.h"

#include "KoravoCore/settings/app_folders.h"

#include "tests/KoravoCore/links/captured_debug_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace koravo {
namespace {

using namespace std::chrono_literals;

WebAddress url(const char* text) {
  auto a = WebAddress::parse(text);
  if (!a) throw std::invalid_argument(text);
  return *a;
}

// A second connection to the same file, as another program (or another editor) would hold it.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~RawConnection() { sqlite3_close(db_); }
  bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  std::int64_t scalar(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    std::string v;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr) {
      v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

class LinkStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / "support" / "links.sqlite"; }
  test::TempDir dir_{"links"};
};

TEST_F(LinkStoreTest, FreshLocationCreatesFolderFileTableAndIndex) {
  LinkStore store(file());
  EXPECT_TRUE(store.isOpen());
  EXPECT_TRUE(std::filesystem::exists(file()));
  EXPECT_TRUE(store.links().empty());
  RawConnection raw(file());
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'links'"), 1);
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'links_name'"), 1);
}

TEST_F(LinkStoreTest, DatabaseItsJournalAndItsFolderAreTheOwnersAlone) {
  const mode_t previous = ::umask(022);
  {
    namespace fs = std::filesystem;
    LinkStore store(file());
    const auto modeOf = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(modeOf(file().parent_path()), fs::perms::owner_all);
    EXPECT_EQ(modeOf(file()), rw);
    store.transaction([&] {
      EXPECT_TRUE(store.save("Docs", url("https://example.com"), std::nullopt));
      const fs::path journal = file().string() + "-journal";
      EXPECT_TRUE(fs::exists(journal));
      EXPECT_EQ(modeOf(journal), rw);
      return 0;
    });
  }
  ::umask(previous);
}

TEST_F(LinkStoreTest, CreatesReadsUpdatesAndDeletes) {
  LinkStore store(file());
  int published = 0;
  store.setLinksChangedHandler([&] { ++published; });

  ASSERT_TRUE(store.save("Docs", url("https://docs.example.com"), std::nullopt));
  ASSERT_EQ(store.links().size(), 1u);
  const LinkStore::Link saved = store.links()[0];
  EXPECT_EQ(saved.name, "Docs");
  EXPECT_TRUE(saved.aliases.empty());
  EXPECT_EQ(saved.url.absoluteString(), "https://docs.example.com");
  EXPECT_EQ(saved.profile, std::nullopt);
  EXPECT_EQ(saved.useCount, 0);

  ASSERT_TRUE(store.update(saved.id, "Docs 2", {"ドキュメント", "docs"}, url("https://docs.example.com/v2"),
                           "Profile 1"));
  const LinkStore::Link updated = store.links().at(0);
  EXPECT_EQ(updated, (LinkStore::Link{saved.id, "Docs 2", {"ドキュメント", "docs"},
                                      url("https://docs.example.com/v2"), "Profile 1", 0}));

  ASSERT_TRUE(store.recordUse(saved.id));
  EXPECT_EQ(store.links().at(0).useCount, 1);
  RawConnection raw(file());
  EXPECT_FALSE(raw.text("SELECT used_at FROM links").empty());

  ASSERT_TRUE(store.remove(saved.id));
  EXPECT_TRUE(store.links().empty());
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM links"), 0);
  EXPECT_EQ(published, 4) << "every write outside a transaction publishes a reload";

  // A second store over the same file sees what the first wrote.
  store.save("Again", url("https://again.example.com"), std::nullopt);
  LinkStore reopened(file());
  EXPECT_EQ(reopened.links(), store.links());
}

TEST_F(LinkStoreTest, LaunchIndexFollowsTheLinks) {
  LinkStore store(file());
  EXPECT_TRUE(store.launchIndex().entries().empty());
  ASSERT_TRUE(store.save("Docs", url("https://docs.example.com"), std::nullopt));
  const auto docs = store.links().at(0).id;
  ASSERT_TRUE(store.insert("設計書", {"spec"}, url("https://spec.example.com"), std::nullopt));
  const auto spec = store.links().at(0).id;
  EXPECT_EQ(store.launchIndex().match("spec"), LaunchMatching::Result::exact(std::to_string(spec)));
  EXPECT_EQ(store.launchIndex().match("せっけいしょ"), LaunchMatching::Result::candidates({std::to_string(spec)}));

  ASSERT_TRUE(store.update(docs, "Docs", {"spec sheet"}, url("https://docs.example.com"), std::nullopt));
  EXPECT_EQ(store.launchIndex().entries().size(), 2u);
  EXPECT_EQ(store.launchIndex().match("spec sh"),
            LaunchMatching::Result::candidates({std::to_string(spec), std::to_string(docs)}));
  ASSERT_TRUE(store.remove(spec));
  EXPECT_EQ(store.launchIndex().match("spec sh"), LaunchMatching::Result::candidates({std::to_string(docs)}));
}

TEST_F(LinkStoreTest, TheReadingsOfALaunchAreKeptForTheNextStart) {
  auto readings = file();
  readings.replace_extension(".readings");
  {
    LinkStore store(file());
    ASSERT_TRUE(store.insert("設計書", {"spec"}, url("https://spec.example.com"), std::nullopt));
    ASSERT_TRUE(store.insert("議事録", {}, url("https://minutes.example.com"), std::nullopt));
    // An exact name needs no readings, and none are kept for it.
    EXPECT_EQ(store.launchIndex().match("spec").kind, LaunchMatching::Result::Kind::exact);
    EXPECT_FALSE(std::filesystem::exists(readings));
    EXPECT_EQ(store.launchIndex().match("せっけいしょ").kind, LaunchMatching::Result::Kind::candidates);
    EXPECT_TRUE(std::filesystem::is_regular_file(readings));
  }
  // The next start reads them from the file, and they are the tokenizer's.
  LinkStore store(file());
  const LaunchMatching::Index fresh(store.launchIndex().entries());
  for (std::size_t i = 0; i < fresh.entries().size(); ++i) {
    EXPECT_EQ(store.launchIndex().readingsOf(i), fresh.readingsOf(i)) << fresh.entries()[i].name;
  }
  EXPECT_EQ(store.launchIndex().match("gijiroku"), fresh.match("gijiroku"));
}

TEST_F(LinkStoreTest, ADeletedLinksNameLeavesTheReadingsFile) {
  auto readings = file();
  readings.replace_extension(".readings");
  const auto kept = [&] {
    std::ifstream in(readings, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::int64_t minutes = 0;
  {
    LinkStore store(file());
    ASSERT_TRUE(store.insert("設計書", {"spec"}, url("https://spec.example.com"), std::nullopt));
    minutes = store.insert("議事録", {"minutes"}, url("https://minutes.example.com"), std::nullopt).value().id;
    ASSERT_TRUE(store.insert("週報", {}, url("https://weekly.example.com"), std::nullopt));
    store.launchIndex().match("せっけいしょ");
    ASSERT_NE(kept().find("議事録"), std::string::npos);
    ASSERT_TRUE(store.remove(minutes));
  }
  // Across the next start, at the first launch that needs readings.
  {
    LinkStore store(file());
    EXPECT_EQ(store.launchIndex().match("せっけいしょ").kind, LaunchMatching::Result::Kind::candidates);
    EXPECT_EQ(kept().find("議事録"), std::string::npos);
    EXPECT_EQ(kept().find("minutes"), std::string::npos);
    EXPECT_NE(kept().find("設計書"), std::string::npos);
    // And within one run, at the next launch after a deletion.
    ASSERT_TRUE(store.remove(store.idOfName("週報").value()));
    store.launchIndex().match("せっけいしょ");
    EXPECT_EQ(kept().find("週報"), std::string::npos);
    EXPECT_NE(kept().find("設計書"), std::string::npos);
  }
}

TEST_F(LinkStoreTest, SaveUpsertsByExactName) {
  LinkStore store(file());
  const auto first = store.insert("Wiki", {"ウィキ"}, url("https://wiki.example.com"), "Work");
  ASSERT_TRUE(first);
  store.recordUse(first->id);

  ASSERT_TRUE(store.save("Wiki", url("https://wiki.example.org"), std::nullopt));
  ASSERT_EQ(store.links().size(), 1u);
  EXPECT_EQ(store.links()[0], (LinkStore::Link{first->id, "Wiki", {"ウィキ"}, url("https://wiki.example.org"),
                                               std::nullopt, 1}));

  ASSERT_TRUE(store.save("wiki", url("https://wiki.example.net"), "Home"));
  EXPECT_EQ(store.links().size(), 2u) << "names are compared exactly, case included";
}

TEST_F(LinkStoreTest, RefusesBlankNamesAndAddressesThatAreNoWebLinks) {
  LinkStore store(file());
  const auto kept = store.insert("Kept", {}, url("https://kept.example.com"), std::nullopt);
  ASSERT_TRUE(kept);
  struct Case {
    const char* name;
    const char* address;
  } cases[] = {
      {" \t\n", "https://example.com"},
      {"FTP", "ftp://example.com"},
      {"Mail", "mailto:a@example.com"},
      {"Credentials", "https://user:pw@example.com"},
      {"No host", "https://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(store.save(c.name, url(c.address), std::nullopt));
    EXPECT_FALSE(store.insert(c.name, {}, url(c.address), std::nullopt));
    EXPECT_FALSE(store.update(kept->id, c.name, {}, url(c.address), std::nullopt));
  }
  RawConnection raw(file());
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM links"), 1);
  EXPECT_EQ(raw.text("SELECT name || ' ' || url FROM links"), "Kept https://kept.example.com");
}

TEST_F(LinkStoreTest, UpdateOfAnUnknownIdCompletesButANameClashDoesNot) {
  LinkStore store(file());
  const auto a = store.insert("A", {}, url("https://a.example.com"), std::nullopt);
  store.insert("B", {}, url("https://b.example.com"), std::nullopt);
  EXPECT_TRUE(store.update(999, "Z", {}, url("https://z.example.com"), std::nullopt));
  EXPECT_FALSE(store.update(a->id, "B", {}, url("https://a.example.com"), std::nullopt));
  EXPECT_EQ(store.links().size(), 2u);
}

TEST_F(LinkStoreTest, ReadsStoredRowsLeniently) {
  { LinkStore create(file()); }
  RawConnection raw(file());
  ASSERT_TRUE(raw.exec(
      "INSERT INTO links (id, name, aliases, url, profile) VALUES "
      "(1, 'Aliases', ',first, ,  second\t,,\tthird ,', 'https://a.example.com', NULL),"
      "(2, 'Empty profile', '', 'https://b.example.com', ''),"
      "(3, 'Not a URL', '', 'not a url', NULL),"
      "(4, 'Line break kept', ' x\ny ', 'https://c.example.com', 'P'),"
      // Written by another tool: text that is not UTF-8 in any column.
      "(5, CAST(X'4261FF64' AS TEXT), '', 'https://d.example.com', NULL),"
      "(6, 'Bad alias', CAST(X'C3' AS TEXT), 'https://e.example.com', NULL),"
      "(7, 'Bad profile', '', 'https://f.example.com', CAST(X'80' AS TEXT)),"
      "(8, 'Delete in the URL', '', 'https://g.example.com/a' || char(127), NULL)"));
  test::CapturedDebugLog log;
  LinkStore store(file());
  ASSERT_EQ(store.links().size(), 3u);
  for (const char* id : {"5", "6", "7"}) {
    EXPECT_EQ(log.count(std::string("[Links] 読めない行を飛ばした: id ") + id), 1) << log.text();
  }
  EXPECT_EQ(store.links()[0].name, "Line break kept");
  EXPECT_EQ(store.links()[0].aliases, (std::vector<std::string>{"x\ny"}));
  EXPECT_EQ(store.links()[1].profile, std::nullopt);
  EXPECT_EQ(store.links()[2].aliases, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM links"), 8) << "undecodable rows stay in the file";
}

TEST_F(LinkStoreTest, ListsMostUsedFirstThenNewest) {
  LinkStore store(file());
  const auto a = store.insert("A", {}, url("https://a.example.com"), std::nullopt);
  const auto b = store.insert("B", {}, url("https://b.example.com"), std::nullopt);
  const auto c = store.insert("C", {}, url("https://c.example.com"), std::nullopt);
  auto order = [&] {
    std::vector<std::string> names;
    for (const auto& l : store.links()) names.push_back(l.name);
    return names;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"C", "B", "A"}));
  store.recordUse(a->id);
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "C", "B"}));
  store.recordUse(b->id);
  store.recordUse(b->id);
  EXPECT_EQ(order(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(store.query(LinkStore::kSelectAll), store.links());
  (void)c;
}

// The store puts its rows in order itself; the order must be SQLite's for every use count a table may
// hold, another program's included.
TEST_F(LinkStoreTest, ListsInSQLitesOrderWhateverTheUseCounts) {
  { LinkStore create(file()); }
  const char* const counts[] = {"(id * 7) % 5", "(id * 7) % 5 + 0.5", "CASE id WHEN 3 THEN 'many' ELSE id % 2 END",
                                "CASE id WHEN 4 THEN 5000000000 ELSE id % 3 END", "0", "id"};
  for (const char* count : counts) {
    SCOPED_TRACE(count);
    {
      RawConnection raw(file());
      ASSERT_TRUE(raw.exec("DELETE FROM links; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                           "INSERT INTO links (id, name, url) SELECT i, 'L' || i, 'https://example.com/' || i FROM n"));
      ASSERT_TRUE(raw.exec(std::string("UPDATE links SET use_count = ") + count));
    }
    LinkStore store(file());
    ASSERT_EQ(store.links().size(), 40u);
    EXPECT_EQ(store.links(), store.query(LinkStore::kSelectAll));
  }
}

TEST_F(LinkStoreTest, TransactionCommitsTheWholeBodyAndReloadsOnce) {
  LinkStore store(file());
  int published = 0;
  store.setLinksChangedHandler([&] { ++published; });
  const auto id = store.transaction([&] {
    EXPECT_TRUE(store.transactionActive());
    auto one = store.insert("One", {"いち"}, url("https://one.example.com"), std::nullopt);
    EXPECT_TRUE(one);
    EXPECT_TRUE(store.insert("Two", {}, url("https://two.example.com"), "P"));
    EXPECT_TRUE(store.links().empty()) << "no reload inside the transaction";
    return one->id;
  });
  EXPECT_FALSE(store.transactionActive());
  EXPECT_EQ(published, 1);
  ASSERT_EQ(store.links().size(), 2u);
  EXPECT_EQ(store.links()[1].id, id);
  EXPECT_EQ(store.links()[1].aliases, (std::vector<std::string>{"いち"}));
}

TEST_F(LinkStoreTest, TransactionThatWritesNothingPublishesNothing) {
  LinkStore store(file());
  store.save("Docs", url("https://docs.example.com"), std::nullopt);
  int published = 0;
  store.setLinksChangedHandler([&] { ++published; });
  store.transaction([&] { return store.query(LinkStore::kSelectAll).size(); });
  EXPECT_EQ(published, 0);
  store.transaction([&] { store.update(store.links()[0].id, "Docs", {"d"}, url("https://docs.example.com"), std::nullopt); });
  EXPECT_EQ(published, 1);
  EXPECT_EQ(store.links()[0].aliases, (std::vector<std::string>{"d"}));
}

TEST_F(LinkStoreTest, TransactionBodyThatThrowsLeavesTheFileUnchanged) {
  LinkStore store(file());
  store.save("Before", url("https://before.example.com"), std::nullopt);
  struct BodyError {};
  EXPECT_THROW(store.transaction([&] {
    store.insert("During", {}, url("https://during.example.com"), std::nullopt);
    store.recordUse(store.links()[0].id);
    throw BodyError{};
  }),
               BodyError);
  EXPECT_FALSE(store.transactionActive());
  ASSERT_EQ(store.links().size(), 1u);
  EXPECT_EQ(store.links()[0].name, "Before");
  EXPECT_EQ(store.links()[0].useCount, 0);
  RawConnection raw(file());
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM links"), 1);

  // The store is usable again afterwards.
  EXPECT_NO_THROW(store.transaction([] {}));
}

TEST_F(LinkStoreTest, NestedTransactionIsRefusedAtOnce) {
  LinkStore store(file());
  store.transaction([&] {
    store.insert("Outer", {}, url("https://outer.example.com"), std::nullopt);
    EXPECT_THROW(store.transaction([] { FAIL() << "the inner body must not run"; }), LinkStore::TransactionFailure);
    EXPECT_TRUE(store.transactionActive());
  });
  EXPECT_EQ(store.links().size(), 1u) << "the outer transaction still commits";
}

TEST_F(LinkStoreTest, DatabaseLockedByAnotherConnectionMakesTransactionsUnavailable) {
  LinkStore store(file());
  store.save("Kept", url("https://kept.example.com"), std::nullopt);
  RawConnection other(file());
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));

  bool ran = false;
  EXPECT_THROW(store.transaction([&] { ran = true; }), LinkStore::TransactionFailure);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(store.transactionActive());
  EXPECT_FALSE(store.save("Blocked", url("https://blocked.example.com"), std::nullopt));

  ASSERT_TRUE(other.exec("COMMIT"));
  EXPECT_NO_THROW(store.transaction([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

// Every call beside an exclusive lock is refused, none changes the links read before, and once the lock
// is gone the store reads what the other program committed under it.
TEST_F(LinkStoreTest, CallsBesideAnExclusiveLockKeepTheLinksReadBefore) {
  LinkStore store(file());
  store.save("Kept", url("https://kept.example.com"), std::nullopt);
  const std::vector<LinkStore::Link> before = store.links();
  const auto keptID = before.at(0).id;
  RawConnection other(file());
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE; INSERT INTO links (name, url) VALUES ('Theirs', 'https://theirs.example.com');"));
  int published = 0;
  store.setLinksChangedHandler([&] { ++published; });

  struct Call {
    const char* name;
    std::function<bool()> run;  // whether it was refused
  };
  const Call calls[] = {
      {"reload", [&] { store.reload(); return true; }},
      {"save", [&] { return !store.save("New", url("https://new.example.com"), std::nullopt); }},
      {"insert", [&] { return !store.insert("New", {}, url("https://new.example.com"), std::nullopt); }},
      {"update", [&] { return !store.update(keptID, "Renamed", {}, url("https://kept.example.com"), std::nullopt); }},
      {"recordUse", [&] { return !store.recordUse(keptID); }},
      {"remove", [&] { return !store.remove(keptID); }},
      {"transaction",
       [&] {
         try {
           store.transaction([] {});
         } catch (const LinkStore::TransactionFailure& failure) {
           return failure.kind() == LinkStore::TransactionFailure::Kind::unavailable;
         }
         return false;
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_TRUE(call.run());
    EXPECT_EQ(store.links(), before);
    EXPECT_FALSE(store.linksAreCurrent());
  }
  EXPECT_EQ(published, 0);
  bool finished = true;
  EXPECT_TRUE(store.query(LinkStore::kSelectAll, {}, 0, &finished).empty());
  EXPECT_FALSE(finished);

  ASSERT_TRUE(other.exec("COMMIT"));
  EXPECT_FALSE(store.linksAreCurrent());
  store.reload();
  ASSERT_EQ(store.links().size(), 2u);
  EXPECT_EQ(store.links()[0].name, "Theirs");
  EXPECT_TRUE(store.linksAreCurrent());
  finished = true;
  EXPECT_EQ(store.query(LinkStore::kSelectAll, {}, 0, &finished).size(), 2u);
  EXPECT_TRUE(finished);
}

TEST_F(LinkStoreTest, CommitThatCannotFinishRollsBackAndIsUnavailable) {
  LinkStore store(file());
  store.save("Kept", url("https://kept.example.com"), std::nullopt);
  RawConnection reader(file());
  ASSERT_TRUE(reader.exec("BEGIN; SELECT count(*) FROM links;"));  // holds a shared lock

  EXPECT_THROW(store.transaction([&] {
    EXPECT_TRUE(store.insert("Lost", {}, url("https://lost.example.com"), std::nullopt));
    return 0;
  }),
               LinkStore::TransactionFailure);
  EXPECT_FALSE(store.transactionActive());
  ASSERT_TRUE(reader.exec("COMMIT"));
  EXPECT_EQ(reader.scalar("SELECT count(*) FROM links"), 1);
  ASSERT_EQ(store.links().size(), 1u);
  EXPECT_EQ(store.links()[0].name, "Kept");
}

TEST_F(LinkStoreTest, UnopenableFileGivesAnEmptyStoreThatRefusesWrites) {
  std::ofstream(dir_ / "blocker") << "a file where a folder should be";
  test::CapturedDebugLog log;
  const std::filesystem::path location = dir_ / "blocker" / "links.sqlite";
  LinkStore store(location);
  EXPECT_FALSE(store.isOpen());
  EXPECT_EQ(log.count("[Links] 開けない: " + location.string()), 1);
  EXPECT_TRUE(store.links().empty());
  EXPECT_FALSE(store.save("A", url("https://a.example.com"), std::nullopt));
  EXPECT_FALSE(store.insert("A", {}, url("https://a.example.com"), std::nullopt));
  EXPECT_FALSE(store.update(1, "A", {}, url("https://a.example.com"), std::nullopt));
  EXPECT_FALSE(store.recordUse(1));
  EXPECT_FALSE(store.remove(1));
  EXPECT_TRUE(store.query(LinkStore::kSelectAll).empty());
  EXPECT_THROW(store.transaction([] {}), LinkStore::TransactionFailure);
}

// Each unreadable database gets a name of its own beside the new one; none replaces an earlier one.
TEST_F(LinkStoreTest, AnUnreadableDatabaseIsMovedAsideWithoutReplacingAnEarlierOne) {
  std::filesystem::create_directories(file().parent_path());
  const std::string texts[] = {"first damage", "second damage"};
  for (const auto& damage : texts) {
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << damage;
    LinkStore store(file());
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(store.save("A", url("https://a.example.com"), std::nullopt));
  }
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(std::filesystem::path(file()) += ".unreadable"), "first damage");
  EXPECT_EQ(read(std::filesystem::path(file()) += ".unreadable.2"), "second damage");
  EXPECT_EQ(LinkStore(file()).links().size(), 1u);
}

TEST_F(LinkStoreTest, NoNumberOfEarlierCopiesStopsTheNextOneBeingSetAside) {
  std::filesystem::create_directories(file().parent_path());
  const auto copy = [&](int n) {
    return std::filesystem::path(file()) += n == 1 ? std::string(".unreadable") : ".unreadable." + std::to_string(n);
  };
  for (int n = 1; n <= 999; ++n) std::ofstream(copy(n)) << "earlier " << n;
  std::ofstream(file(), std::ios::binary) << "damaged";

  LinkStore store(file());
  ASSERT_TRUE(store.isOpen());
  EXPECT_EQ(store.takeSetAsideNotice(), copy(1000));
  EXPECT_TRUE(store.save("A", url("https://a.example.com"), std::nullopt));
  EXPECT_EQ(store.links().size(), 1u);
  std::ifstream kept(copy(1000));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "damaged");
  std::ifstream earlier(copy(999));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier 999");
}

TEST(LinkStoreDefaultPath, LivesInTheApplicationSupportFolder) {
  test::TempDir home("home");
  test::ScopedEnv env;
  env.useHome(home.path());
  EXPECT_EQ(LinkStore::defaultPath(), appSupportDirectory() / "links.sqlite");
  EXPECT_TRUE(LinkStore::defaultPath().string().starts_with(home.path().string()));
}

TEST_F(LinkStoreTest, ValuesAreBoundNeverSpliced) {
  LinkStore store(file());
  const std::string hostile = "x'); DROP TABLE links; --";
  ASSERT_TRUE(store.save(hostile, url("https://example.com/?q='%22"), hostile));
  LinkStore reopened(file());
  ASSERT_EQ(reopened.links().size(), 1u);
  EXPECT_EQ(reopened.links()[0].name, hostile);
  EXPECT_EQ(reopened.links()[0].profile, hostile);
}

}  // namespace
}  // namespace koravo
