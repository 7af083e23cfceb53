#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/atomic_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <future>
#include <random>
#include <sstream>
#include <thread>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Far longer than any answer takes on a loaded machine: a store that never answers fails the test there
// instead of hanging it.
constexpr std::chrono::seconds kAnswerBound{30};

// What the store hands to a callback, awaited at most kAnswerBound. The callback owns its share of the
// promise, so one that comes after the test gave up finds it still there.
template <typename T>
class Awaited {
 public:
  std::function<void(T)> setter() {
    return [promise = promise_](T value) { promise->set_value(std::move(value)); };
  }
  std::optional<T> get() {
    if (future_.wait_for(kAnswerBound) != std::future_status::ready) {
      ADD_FAILURE() << "the store did not answer within " << kAnswerBound.count() << " s";
      return std::nullopt;
    }
    return future_.get();
  }

 private:
  std::shared_ptr<std::promise<T>> promise_ = std::make_shared<std::promise<T>>();
  std::future<T> future_ = promise_->get_future();
};

class DefaultsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLogFolder = DebugLog::shared().folder();
    DebugLog::shared().setFolder(dir.path() / "logs");
  }
  void TearDown() override { DebugLog::shared().setFolder(previousLogFolder); }
  std::shared_ptr<DefaultsStore> open(const char* domain = "test.domain") {
    return DefaultsStore::forDomain(domain, dir.path() / "config");
  }
  fs::path file(const char* domain = "test.domain") { return dir.path() / "config" / (std::string(domain) + ".json"); }
  test::TempDir dir;
  fs::path previousLogFolder;
};

TEST_F(DefaultsStoreTest, EveryTypeSurvivesAReloadUnchanged) {
  DefaultsValue::Dictionary nested{{"a", DefaultsValue(1)}, {"b", DefaultsValue(DefaultsValue::Array{"x", 2.5})}};
  const std::pair<const char*, DefaultsValue> values[] = {
      {"bool", true},
      {"false", false},
      {"int", std::int64_t{-9007199254740993}},
      {"real", 1.0},
      {"tiny", 1e-300},
      {"infinite", HUGE_VAL},
      {"string", "NO"},
      {"japanese", "日本語と絵文字👨‍👩‍👧"},
      {"empty string", ""},
      {"data", DefaultsValue::data(std::string("\x00\xff{\"not\":json", 13))},
      {"empty data", DefaultsValue::data("")},
      {"array", DefaultsValue::Array{true, 3, "three", DefaultsValue::data("3")}},
      {"dictionary", nested},
  };
  {
    auto store = open();
    for (const auto& [key, value] : values) EXPECT_TRUE(store->set(key, value)) << key;
  }
  auto reloaded = open();
  for (const auto& [key, value] : values) {
    SCOPED_TRACE(key);
    const auto read = reloaded->object(key);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->type(), value.type());
    EXPECT_EQ(*read, value);
  }
  EXPECT_EQ(reloaded->values().size(), std::size(values));
}

TEST_F(DefaultsStoreTest, OneObjectPerDomainAndFolder) {
  auto a = open("one");
  auto b = open("one");
  auto c = open("two");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  a->set("k", 1);
  EXPECT_EQ(b->integerValue("k"), 1);
  EXPECT_FALSE(c->contains("k"));
}

TEST_F(DefaultsStoreTest, DomainNamesThatCannotNameAFileAreRefused) {
  for (const char* name : {"", ".", "..", ".hidden", "a/b", "../escape", "tab\tname"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DefaultsStore::forDomain(name, dir.path()), nullptr);
  }
  EXPECT_NE(open("com.brenwick.koravovoice.preview"), nullptr);
}

struct CoercionCase {
  const char* name;
  DefaultsValue stored;
  bool asBool;
  std::optional<std::string> asString;
  std::int64_t asInteger;
};

TEST_F(DefaultsStoreTest, CoercingReadersFollowThePlatformStore) {
  const CoercionCase cases[] = {
      {"true", true, true, std::nullopt, 1},
      {"false", false, false, std::nullopt, 0},
      {"zero", 0, false, "0", 0},
      {"seven", 7, true, "7", 7},
      {"real", 2.5, true, "2.5", 2},
      {"real zero", 0.0, false, "0", 0},
      {"YES", "YES", true, "YES", 0},
      {"yes", "yes", true, "yes", 0},
      {"TRUE", "TRUE", true, "TRUE", 0},
      {"NO", "NO", false, "NO", 0},
      {"numeric", "12", true, "12", 12},
      {"numeric zero", "0", false, "0", 0},
      {"word", "hello", false, "hello", 0},
      {"data", DefaultsValue::data("YES"), false, std::nullopt, 0},
      {"array", DefaultsValue::Array{true}, false, std::nullopt, 0},
      {"dictionary", DefaultsValue::Dictionary{{"YES", true}}, false, std::nullopt, 0},
  };
  auto store = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store->set("key", c.stored);
    EXPECT_EQ(store->boolValue("key"), c.asBool);
    EXPECT_EQ(store->stringValue("key"), c.asString);
    EXPECT_EQ(store->integerValue("key"), c.asInteger);
    EXPECT_EQ(store->dataValue("key").has_value(), c.stored.type() == DefaultsValue::Type::data);
  }
  EXPECT_FALSE(store->boolValue("missing"));
  EXPECT_EQ(store->stringValue("missing"), std::nullopt);
}

TEST_F(DefaultsStoreTest, WritesReplaceTheFileAtomicallyAndPrivately) {
  auto store = open();
  ASSERT_TRUE(store->set("a", 1));
  ASSERT_TRUE(store->set("b", "two"));
  ASSERT_TRUE(store->remove("a"));
  // Only the document itself is left in the folder: no temporary files.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / "config")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"test.domain.json"});
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const auto json = nlohmann::json::parse(readFile(file()));
  EXPECT_EQ(json, nlohmann::json::parse(R"({"b": {"string": "two"}})"));
}

TEST_F(DefaultsStoreTest, TemporaryCopiesOfWritesCutShortAreRemovedAtTheNextStart) {
  const fs::path config = dir.path() / "config";
  const std::vector<std::string> leftovers = {".test.domain.json.Ab12Cd", ".test.domain.json.999999"};
  const std::vector<std::string> kept = {".other.domain.json.Ab12Cd", ".test.domain.json.Ab12", "test.domain.json.Ab12Cd"};
  for (const auto& name : leftovers) writeFile(config / name, "{}");
  for (const auto& name : kept) writeFile(config / name, "{}");
  writeFile(file(), R"({"a": {"int": 1}})");
  auto store = open();
  EXPECT_EQ(store->values().size(), 1u);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(config / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(config / name)) << name;
}

TEST_F(DefaultsStoreTest, AFailedSaveKeepsTheValueInMemoryAndSaysSo) {
  writeFile(dir.path() / "blocker", "a file where the folder should be");
  auto store = DefaultsStore::forDomain("d", dir.path() / "blocker" / "config");
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->set("k", "v"));
  EXPECT_EQ(store->stringValue("k"), "v");
  EXPECT_NE(readFile(dir.path() / "logs" / "debug.log").find("[Settings]"), std::string::npos);
}

TEST_F(DefaultsStoreTest, TextThatIsNotUtf8IsRefused) {
  auto store = open();
  EXPECT_FALSE(store->set("k", std::string("\xff\xfe")));
  EXPECT_FALSE(store->set(std::string("\xc3"), 1));
  EXPECT_FALSE(store->set("k", DefaultsValue::Dictionary{{std::string("\xc3"), 1}}));
  EXPECT_FALSE(store->contains("k"));
  EXPECT_TRUE(store->set("ok", 1));  // the store still saves afterwards
}

struct BadDocumentCase {
  const char* name;
  std::string document;
  std::vector<std::string> readableKeys;
};

// Arrays nested `depth` deep in the store's own tagged form.
std::string nestedArrays(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"array": [)";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text;
}

TEST_F(DefaultsStoreTest, AnUnreadableDocumentIsKeptAsideBeforeTheFirstWrite) {
  const BadDocumentCase cases[] = {
      {"nested too deep to decode", R"({"b": {"int": 1}, "a": )" + nestedArrays(18'000) + "}", {}},
      {"not JSON", "{\"a\": {\"bool\": tru", {}},
      {"not an object", "[1, 2]", {}},
      {"untagged value", R"({"a": {"bool": true}, "b": true})", {"a"}},
      {"unknown tag", R"({"a": {"int": 1}, "b": {"date": "2020"}})", {"a"}},
      {"tag of wrong type", R"({"a": {"string": 1}, "b": {"string": "x"}})", {"b"}},
      {"bad base64", R"({"a": {"data": "@@@@"}})", {}},
      {"two tags", R"({"a": {"int": 1, "bool": true}})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir local;
    const auto path = local.path() / "d.json";
    writeFile(path, c.document);
    {
      auto store = DefaultsStore::forDomain("d", local.path());
      std::vector<std::string> keys;
      for (const auto& [key, value] : store->values()) keys.push_back(key);
      EXPECT_EQ(keys, c.readableKeys);
      EXPECT_EQ(readFile(local.path() / "d.json.unreadable"), c.document);
      EXPECT_TRUE(store->set("new", 1));
    }
    EXPECT_EQ(readFile(local.path() / "d.json.unreadable"), c.document);
    // A second bad document is kept beside the first, never over it.
    writeFile(path, "garbage");
    auto again = DefaultsStore::forDomain("d", local.path());
    EXPECT_EQ(readFile(local.path() / "d.json.unreadable"), c.document);
    EXPECT_EQ(readFile(local.path() / "d.json.unreadable.2"), "garbage");
  }
}

// The names beside `path` that hold a kept-aside file, in no particular order.
std::vector<fs::path> keptAside(const fs::path& path) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    if (entry.path().filename().string().starts_with(path.filename().string() + ".unreadable")) found.push_back(entry.path());
  }
  return found;
}

TEST_F(DefaultsStoreTest, OneUndecodableValueIsKeptAsideOnceHoweverOftenItIsMet) {
  const std::string document = R"({"a": {"int": 1}, "b": {"date": "2020"}})";
  const fs::path path = file("d");
  writeFile(path, document);
  for (int start = 0; start < 5; ++start) {
    auto store = open("d");
    EXPECT_EQ(store->integerValue("a"), 1);
  }
  ASSERT_EQ(keptAside(path).size(), 1u);
  EXPECT_EQ(readFile(keptAside(path)[0]), document);
  EXPECT_EQ(readFile(path), document) << "nothing was saved yet";

  // A save replaces the file; the same bytes put back later are still kept already.
  EXPECT_TRUE(open("d")->set("c", 2));
  for (int start = 0; start < 5; ++start) {
    writeFile(path, document);
    EXPECT_TRUE(open("d")->set("c", 3));
  }
  ASSERT_EQ(keptAside(path).size(), 1u);
  EXPECT_EQ(readFile(keptAside(path)[0]), document);

  // Copies an earlier version made of the same bytes count as kept; other bytes get a name of their own.
  writeFile(fs::path(path) += ".unreadable.2", document);
  writeFile(path, document);
  open("d");
  EXPECT_EQ(keptAside(path).size(), 2u);
  const std::string other = R"({"a": {"int": 1}, "b": {"date": "2021"}})";
  writeFile(path, other);
  open("d");
  EXPECT_EQ(readFile(fs::path(path) += ".unreadable.3"), other);
}

TEST_F(DefaultsStoreTest, NoCountOfEarlierCopiesStopsASave) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a value it cannot decode", [](const fs::path& path) { writeFile(path, R"({"a": {"int": 1}, "b": {"x": 0}})"); }},
      {"a folder in its place", [](const fs::path& path) { fs::create_directories(path / "inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir local;
    const fs::path path = local.path() / "d.json";
    writeFile(fs::path(path) += ".unreadable", "copy 1");
    for (int n = 2; n <= 1000; ++n) writeFile(fs::path(path) += ".unreadable." + std::to_string(n), "copy " + std::to_string(n));
    c.plant(path);
    {
      auto store = DefaultsStore::forDomain("d", local.path());
      EXPECT_TRUE(store->set("new", 1));
    }
    EXPECT_TRUE(fs::exists(fs::path(path) += ".unreadable.1001"));
    EXPECT_EQ(readFile(fs::path(path) += ".unreadable.1000"), "copy 1000");
    EXPECT_EQ(DefaultsStore::forDomain("d", local.path())->integerValue("new"), 1);
  }
}

TEST_F(DefaultsStoreTest, ConcurrentWritersLoseNothing) {
  auto store = open();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) store->set("k" + std::to_string(t) + "-" + std::to_string(i), i);
    });
  }
  for (auto& thread : threads) thread.join();
  store.reset();
  EXPECT_EQ(open()->values().size(), 100u);
}

// What a write must put on disk: the whole domain as one document with a two-space indent.
std::string wholeDocument(const DefaultsStore& store) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [key, value] : store.values()) document[key] = value.toJson();
  return document.dump(2) + "\n";
}

void waitUntilSaved(DefaultsStore& store) {
  Awaited<bool> saved;
  store.whenSaved(saved.setter());
  saved.get();
}

TEST_F(DefaultsStoreTest, WritesInTheBackgroundAreSeenAtOnceAndWrittenAsTheWholeDocument) {
  auto store = open();
  const std::string escaped = "quote \" slash / tab \t 日本語 \x7f";
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"background data", [&] { store->setInBackground("dictionary", DefaultsValue::data(std::string(100'000, 'x'))); }},
      {"background text", [&] { store->setInBackground("a \"key\"", escaped); }},
      {"sync after background", [&] { store->set("int", 7); }},
      {"background nested", [&] {
         store->setInBackground("nested", DefaultsValue::Dictionary{{"d", DefaultsValue::data("\x01\x02")}, {"r", 0.1}});
       }},
      {"empty data", [&] { store->setInBackground("dictionary", DefaultsValue::data("")); }},
      {"remove", [&] { store->remove("int"); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    waitUntilSaved(*store);
    EXPECT_EQ(readFile(file()), wholeDocument(*store));
  }
  EXPECT_EQ(store->stringValue("a \"key\""), escaped);

  // Many changes in a row: each is readable at once, and the file ends with the last of them.
  for (int i = 0; i < 200; ++i) store->setInBackground("counter", i);
  EXPECT_EQ(store->integerValue("counter"), 199);
  waitUntilSaved(*store);
  EXPECT_EQ(readFile(file()), wholeDocument(*store));

  // Nothing pending: the function runs at once, on the caller's thread.
  bool ran = false;
  store->whenSaved([&ran](bool saved) { ran = saved; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(store->setInBackground("bad", std::string("\xff")));
  EXPECT_FALSE(store->contains("bad"));
}

// Whether the changes so far reached the disk, as whoever waits for them is told.
bool savedWhenWritten(DefaultsStore& store) {
  Awaited<bool> saved;
  store.whenSaved(saved.setter());
  return saved.get().value_or(false);
}

TEST_F(DefaultsStoreTest, AWriteThatFailsIsReportedToWhoeverWaitsForIt) {
  auto store = open();
  store->setInBackground("k", "first");
  EXPECT_TRUE(savedWhenWritten(*store));

  // A folder where the document goes: the rename over it fails, whoever runs the test.
  fs::remove(file());
  fs::create_directories(file() / "blocker");
  store->setInBackground("k", "second");
  EXPECT_FALSE(savedWhenWritten(*store));
  // Nothing written since: still not on disk.
  EXPECT_FALSE(savedWhenWritten(*store));

  fs::remove_all(file());
  store->setInBackground("other", 1);
  EXPECT_TRUE(savedWhenWritten(*store));
  // The whole document went down, the change that failed before included.
  const auto document = nlohmann::json::parse(readFile(file()));
  EXPECT_EQ(DefaultsValue::fromJson(document["k"]), DefaultsValue("second"));
  EXPECT_EQ(DefaultsValue::fromJson(document["other"]), DefaultsValue(1));
}

// A write that failed leaves its changes pending: the store asks to be tried again after a wait that doubles
// up to its longest, is tried when asked, tells its observer when changes are left unsaved and when they
// are all on disk, and a caller of whenWrittenAgain hears from the next write, not from the one that failed.
TEST_F(DefaultsStoreTest, AFailedWriteIsTriedAgainWithAGrowingWaitUntilItLands) {
  auto store = open();
  std::mutex mutex;
  std::vector<Duration> retries;
  std::vector<bool> told;
  store->setRetryRequest([&](Duration delay) {
    std::lock_guard lock(mutex);
    retries.push_back(delay);
  });
  store->setUnsavedObserver([&](bool unsaved) {
    std::lock_guard lock(mutex);
    told.push_back(unsaved);
  });
  const auto asked = [&] {
    std::lock_guard lock(mutex);
    return retries;
  };
  const auto writtenAgain = [&] {
    Awaited<bool> saved;
    store->whenWrittenAgain([set = saved.setter()](bool ok, std::uint64_t) { set(ok); });
    store->retryUnsavedChanges();
    return saved.get().value_or(false);
  };
  fs::create_directories(file() / "blocker");
  store->setInBackground("k", "kept");
  EXPECT_FALSE(savedWhenWritten(*store));
  EXPECT_TRUE(store->hasUnsavedChanges());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(writtenAgain()) << i;
  using std::chrono::seconds;
  EXPECT_EQ(asked(), (std::vector<Duration>{seconds(1), seconds(2), seconds(4), seconds(8), seconds(8)}));

  fs::remove_all(file());
  EXPECT_TRUE(writtenAgain());
  EXPECT_FALSE(store->hasUnsavedChanges());
  EXPECT_EQ(DefaultsValue::fromJson(nlohmann::json::parse(readFile(file()))["k"]), DefaultsValue("kept"));
  EXPECT_EQ(asked().size(), 5u) << "asked again once everything was on disk";
  // Everything on disk: answered at once, and a retry writes nothing.
  EXPECT_TRUE(writtenAgain());

  // The next failure waits the shortest time again.
  fs::remove(file());
  fs::create_directories(file() / "blocker");
  store->setInBackground("k", "again");
  EXPECT_FALSE(savedWhenWritten(*store));
  EXPECT_EQ(asked().back(), Duration(seconds(1)));
  std::lock_guard lock(mutex);
  EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
}

// What a quit that cannot save says it left unsaved: the keys changed since the last write that landed, a
// removal included, and none of those that write already put on disk.
TEST_F(DefaultsStoreTest, TheKeysOfChangesNotOnDiskAreNamedUntilAWriteLandsThem) {
  auto store = open();
  store->setInBackground("landed", "on disk");
  ASSERT_TRUE(savedWhenWritten(*store));
  store->setInBackground("gone", 1);
  ASSERT_TRUE(savedWhenWritten(*store));
  EXPECT_TRUE(store->unsavedKeys().empty());

  fs::remove(file());
  fs::create_directories(file() / "blocker");
  store->setInBackground("b", "two");
  store->setInBackground("a", "one");
  store->removeInBackground("gone");
  EXPECT_FALSE(savedWhenWritten(*store));
  EXPECT_EQ(store->unsavedKeys(), (std::vector<std::string>{"a", "b", "gone"}));
  store->setInBackground("a", "one again");
  EXPECT_FALSE(savedWhenWritten(*store));
  EXPECT_EQ(store->unsavedKeys(), (std::vector<std::string>{"a", "b", "gone"}));

  fs::remove_all(file());
  store->setInBackground("c", "three");
  EXPECT_TRUE(savedWhenWritten(*store));
  EXPECT_TRUE(store->unsavedKeys().empty());
  // The next failure names only what changed after the write that landed.
  fs::remove(file());
  fs::create_directories(file() / "blocker");
  store->setInBackground("c", "four");
  EXPECT_FALSE(savedWhenWritten(*store));
  EXPECT_EQ(store->unsavedKeys(), std::vector<std::string>{"c"});
}

// A value the same as the one the store holds now, a pending one included, is no change: nothing is
// written and nothing more is unsaved. The same means of one type and one stored form, and arrays and
// dictionaries alike member by member, however they were made.
TEST_F(DefaultsStoreTest, AValueTheSameAsTheOneHeldNowIsNoChange) {
  using Array = DefaultsValue::Array;
  const DefaultsValue::Dictionary nested{{"a", 1}, {"b", Array{"x", 2.5}}};
  DefaultsValue::Dictionary otherMember = nested;
  otherMember["b"] = Array{"x", 2.25};
  struct Case {
    const char* name;
    DefaultsValue onDisk;
    // Stored while the disk refuses, before the value of the row.
    std::optional<DefaultsValue> pending;
    DefaultsValue stored;
    bool change;
  };
  const Case cases[] = {
      {"the same text", "ai", {}, "ai", false},
      {"another text", "ai", {}, "links", true},
      {"an integer as a real", 1, {}, 1.0, true},
      {"a real as an integer", 1.0, {}, 1, true},
      {"minus zero over zero", 0.0, {}, -0.0, true},
      {"a boolean as an integer", true, {}, 1, true},
      {"a number as its text", 1, {}, "1", true},
      {"the same bytes made anew", DefaultsValue::data("abc"), {}, DefaultsValue::data("abc"), false},
      {"other bytes", DefaultsValue::data("abc"), {}, DefaultsValue::data("abd"), true},
      {"an equal array made anew", Array{true, 3, "three"}, {}, Array{true, 3, "three"}, false},
      {"an array whose member changed its type", Array{1}, {}, Array{1.0}, true},
      {"an equal dictionary made anew", nested, {}, DefaultsValue::Dictionary(nested), false},
      {"a dictionary with a member changed", nested, {}, otherMember, true},
      {"the pending value again", "a", "b", "b", false},
      {"the value on disk back over a pending one", "a", "b", "a", true},
  };
  int domain = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> attempts{0};
    std::atomic<bool> refuses{false};
    auto store = open(("same.value." + std::to_string(++domain)).c_str());
    store->setFileWriter([&](const fs::path& path, std::string_view bytes) {
      ++attempts;
      return refuses ? std::make_error_code(std::errc::read_only_file_system) : AtomicFile::write(path, bytes);
    });
    ASSERT_TRUE(store->set("k", c.onDisk));
    refuses = true;
    if (c.pending) {
      ASSERT_FALSE(store->set("k", *c.pending));
    }
    const int before = attempts;

    // set says whether the value is on disk, a value held before the call included.
    EXPECT_EQ(store->set("k", c.stored), !c.change && !c.pending);
    EXPECT_EQ(attempts - before, c.change ? 1 : 0);
    EXPECT_EQ(store->hasUnsavedChanges(), c.change || c.pending);
    EXPECT_EQ(store->unsavedKeys(), (c.change || c.pending) ? std::vector<std::string>{"k"} : std::vector<std::string>{});
    ASSERT_TRUE(store->object("k").has_value());
    EXPECT_EQ(store->object("k")->toJson().dump(), c.stored.toJson().dump());
    // In the background alike: the same value again queues no write.
    store->setInBackground("k", c.stored);
    EXPECT_EQ(savedWhenWritten(*store), !c.change && !c.pending);
    EXPECT_EQ(attempts - before, c.change ? 1 : 0);
    refuses = false;
  }
}

// A view state key (which tab a window showed) is written with the rest, but a change of it alone is not
// unsaved: not asked about, not named, no retry asked for; with another change it is written as ever.
TEST_F(DefaultsStoreTest, AChangeOfAViewStateKeyAloneIsNeverUnsaved) {
  auto store = open();
  std::mutex mutex;
  int retries = 0;
  std::vector<bool> told;
  store->setRetryRequest([&](Duration) {
    std::lock_guard lock(mutex);
    ++retries;
  });
  store->setUnsavedObserver([&](bool unsaved) {
    std::lock_guard lock(mutex);
    told.push_back(unsaved);
  });
  const auto asked = [&] {
    std::lock_guard lock(mutex);
    return std::pair(retries, told);
  };
  store->setViewStateKey("shown.tab");
  fs::create_directories(file() / "blocker");

  store->setInBackground("shown.tab", "ai");
  EXPECT_FALSE(savedWhenWritten(*store)) << "the write was tried, and failed";
  EXPECT_FALSE(store->hasUnsavedChanges());
  EXPECT_TRUE(store->unsavedKeys().empty());
  EXPECT_EQ(asked(), std::pair(0, std::vector<bool>{}));
  EXPECT_FALSE(store->set("shown.tab", "ai")) << "a value the disk refused is told as on disk";

  store->setInBackground("playSounds", false);
  EXPECT_FALSE(savedWhenWritten(*store));
  EXPECT_TRUE(store->hasUnsavedChanges());
  EXPECT_EQ(store->unsavedKeys(), std::vector<std::string>{"playSounds"});
  EXPECT_EQ(asked(), std::pair(1, std::vector<bool>{true}));

  fs::remove_all(file());
  EXPECT_TRUE(store->writeUnsavedNow());
  EXPECT_EQ(asked(), std::pair(1, std::vector<bool>{true, false}));
  const auto document = nlohmann::json::parse(readFile(file()));
  EXPECT_EQ(DefaultsValue::fromJson(document["shown.tab"]), DefaultsValue("ai"));
  EXPECT_EQ(DefaultsValue::fromJson(document["playSounds"]), DefaultsValue(false));

  // At the end a view state left alone is written too, when the disk takes it.
  fs::remove(file());
  fs::create_directories(file() / "blocker");
  store->setInBackground("shown.tab", "links");
  EXPECT_FALSE(savedWhenWritten(*store));
  fs::remove_all(file());
  EXPECT_TRUE(store->writeUnsavedNow());
  EXPECT_EQ(DefaultsValue::fromJson(nlohmann::json::parse(readFile(file()))["shown.tab"]), DefaultsValue("links"));
}

// Quitting writes what a failed write left, even with nothing changed since.
TEST_F(DefaultsStoreTest, AStoreThatGoesWritesWhatAFailedWriteLeft) {
  {
    auto store = open();
    fs::create_directories(file() / "blocker");
    store->setInBackground("k", "kept");
    EXPECT_FALSE(savedWhenWritten(*store));
    fs::remove_all(file());
  }
  EXPECT_EQ(open()->stringValue("k"), "kept");
}

// A folder with room for `room` bytes, as a small disk: a write whose copy does not fit beside what the
// folder holds fails and removes its copy. Once `cutOff` is set, the next write fails at its rename and
// cannot remove its copy either, as when the folder turns immutable in the middle of it.
class SmallDisk {
 public:
  explicit SmallDisk(std::uintmax_t room) : room_(room) {}
  DefaultsStore::FileWriter writer() {
    return [this](const fs::path& file, std::string_view bytes) { return write(file, bytes); };
  }
  bool cutOff = false;

 private:
  std::error_code write(const fs::path& file, std::string_view bytes) {
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) return {errno, std::generic_category()};
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) return std::make_error_code(std::errc::io_error);
    if (std::exchange(cutOff, false)) return std::make_error_code(std::errc::operation_not_permitted);
    std::uintmax_t used = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      if (entry.is_regular_file()) used += entry.file_size();
    }
    if (used > room_) {
      fs::remove(temp);
      return std::make_error_code(std::errc::no_space_on_device);
    }
    fs::rename(temp, file);
    return {};
  }
  const std::uintmax_t room_;
};

// A write that could not remove its copy leaves it to the next one, which removes it before it writes,
// so a disk with room for only a few copies saves again at once. Only this store's own copies that no
// write is making go: a copy locked by its writer (another copy of the app), another domain's, and names
// that only look alike stay.
// A write holds the file it replaces open until its waiters have heard; none stays open after.
TEST_F(DefaultsStoreTest, WritesLeaveNoFileOpen) {
  const auto openFiles = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  auto store = open();
  ASSERT_TRUE(store->set("first", 1));
  const auto before = openFiles();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(store->set("bulk", DefaultsValue::data(std::string(2000 + i, 'x'))));
    store->setInBackground("later", i);
  }
  Awaited<bool> saved;
  store->whenSaved(saved.setter());
  ASSERT_EQ(saved.get(), std::optional(true));
  // The writer closes the replaced file just after it told the waiters, on its own thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (openFiles() != before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(openFiles(), before);
  EXPECT_EQ(open()->integerValue("later"), 19);
}

TEST_F(DefaultsStoreTest, ALaterWriteRemovesTheCopyAFailedOneLeft) {
  const fs::path config = dir.path() / "config";
  auto store = open();
  const std::string big(20'000, 'x');
  ASSERT_TRUE(store->set("big", big));
  const auto size = fs::file_size(file());
  SmallDisk disk(size * 5 / 2);
  store->setFileWriter(disk.writer());

  const std::vector<std::string> kept = {".other.domain.json.Ab12Cd", ".test.domain.json.bak", "test.domain.json.Ab12Cd",
                                         ".test.domain.json.Writes"};
  for (const auto& name : kept) writeFile(config / name, "{}");
  const int writing = ::open((config / ".test.domain.json.Writes").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(flock(writing, LOCK_EX), 0);
  const auto copies = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(config)) {
      const std::string name = entry.path().filename();
      if (std::find(kept.begin(), kept.end(), name) == kept.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto stored = [&](const char* key) {
    return DefaultsValue::fromJson(nlohmann::json::parse(readFile(file()))[key]);
  };

  disk.cutOff = true;
  EXPECT_FALSE(store->set("k", 1));
  ASSERT_EQ(copies().size(), 2u) << "the failed write left no copy";
  for (int i = 2; i < 5; ++i) {
    EXPECT_TRUE(store->set("k", i)) << i;
    EXPECT_EQ(copies(), std::vector<std::string>{"test.domain.json"});
    EXPECT_EQ(stored("k"), DefaultsValue(i));
  }
  // And in the background, after a failure there.
  disk.cutOff = true;
  store->setInBackground("k", 5);
  EXPECT_FALSE(savedWhenWritten(*store));
  store->setInBackground("k", 6);
  EXPECT_TRUE(savedWhenWritten(*store));
  EXPECT_EQ(copies(), std::vector<std::string>{"test.domain.json"});
  EXPECT_EQ(stored("k"), DefaultsValue(6));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(config / name)) << name;
  close(writing);
}

// A waiter that takes its change back when it was not saved is handed a hold with the failure: no write
// starts, in the background or at once, until the hold goes, so none carries the change meanwhile; what
// was set in between is written after it, and a store that goes writes it even under a hold.
TEST_F(DefaultsStoreTest, AFailedWriteHoldsTheNextOnesUntilItsChangeIsTakenBack) {
  test::GatedFileWriter gate;
  auto store = open();
  store->setFileWriter(gate.writer());
  ASSERT_TRUE(store->set("k", "first"));
  const auto stored = [&](const char* key) {
    return DefaultsValue::fromJson(nlohmann::json::parse(readFile(file()))[key]);
  };
  const auto held = [&](std::function<void()> between) {
    gate.close();
    store->setInBackground("k", "second");
    Awaited<std::pair<bool, DefaultsStore::WriteHold>> told;
    store->whenSavedOrHeld([set = told.setter()](bool saved, DefaultsStore::WriteHold hold, std::uint64_t) { set({saved, hold}); });
    EXPECT_TRUE(gate.awaitWrite(std::chrono::seconds(10))) << "no write came";
    between();
    EXPECT_TRUE(gate.fail());
    auto [saved, hold] = told.get().value_or(std::pair{false, DefaultsStore::WriteHold()});
    EXPECT_FALSE(saved);
    EXPECT_TRUE(hold);
    gate.open();
    return hold;
  };

  auto hold = held([&] { store->setInBackground("during", 1); });
  EXPECT_FALSE(store->set("held", 2));
  EXPECT_EQ(stored("k"), DefaultsValue("first"));
  EXPECT_EQ(stored("during"), std::nullopt);
  store->setInBackground("k", "first");
  auto copy = hold;
  hold = {};
  EXPECT_EQ(stored("held"), std::nullopt);
  copy = {};
  waitUntilSaved(*store);
  EXPECT_EQ(readFile(file()), wholeDocument(*store));
  EXPECT_EQ(stored("during"), DefaultsValue(1));
  EXPECT_EQ(stored("held"), DefaultsValue(2));

  hold = held([] {});
  store->setInBackground("kept", 3);
  store.reset();
  EXPECT_EQ(open()->stringValue("k"), "second");
  EXPECT_EQ(open()->integerValue("kept"), 3);
  hold = {};
}

// A waiter that asks once the failed write has ended is answered at once, and with the hold all the same:
// no write starts until it goes. It is told how many changes the failed write covered.
TEST_F(DefaultsStoreTest, AWaiterThatAsksAfterTheFailedWriteEndedIsHeldAtOnce) {
  test::GatedFileWriter gate;
  auto store = open();
  store->setFileWriter(gate.writer());
  ASSERT_TRUE(store->set("k", "first"));
  const auto stored = [&](const char* key) {
    return DefaultsValue::fromJson(nlohmann::json::parse(readFile(file()))[key]);
  };
  gate.close();
  gate.decideNext(false);
  EXPECT_FALSE(store->set("k", "second"));

  std::optional<std::pair<bool, DefaultsStore::WriteHold>> told;
  std::uint64_t through = 0;
  const std::uint64_t target = store->whenSavedOrHeld([&](bool saved, DefaultsStore::WriteHold hold, std::uint64_t covered) {
    told.emplace(saved, std::move(hold));
    through = covered;
  });
  ASSERT_TRUE(told) << "not answered at once";
  EXPECT_FALSE(told->first);
  EXPECT_TRUE(told->second);
  EXPECT_EQ(through, target);
  gate.open();
  EXPECT_FALSE(store->set("held", 1));
  EXPECT_EQ(stored("k"), DefaultsValue("first"));
  EXPECT_EQ(stored("held"), std::nullopt);

  store->setInBackground("k", "first");
  told.reset();
  waitUntilSaved(*store);
  EXPECT_EQ(stored("k"), DefaultsValue("first"));
  EXPECT_EQ(stored("held"), DefaultsValue(1));
}

// What the next start would refuse to read is never written over what it can.
TEST_F(DefaultsStoreTest, ADocumentTooLargeToReadBackIsNotWritten) {
  auto store = open();
  EXPECT_TRUE(store->set("k", 1));
  const std::string before = readFile(file());
  EXPECT_FALSE(store->set("big", DefaultsValue::data(std::string(DefaultsStore::kMaxFileBytes / 4 * 3, 'x'))));
  EXPECT_EQ(readFile(file()), before);
  EXPECT_TRUE(store->remove("big"));
  EXPECT_TRUE(store->set("k", 2));
  EXPECT_EQ(open()->integerValue("k"), 2);
}

// A save that fails, and the writes that follow it before one succeeds (a change taken back, other keys),
// make one line; the first save that works again says so, and a later failure is told again.
TEST_F(DefaultsStoreTest, AFailedSaveIsLoggedOnce) {
  auto store = open();
  EXPECT_TRUE(store->set("k", "first"));
  fs::remove(file());
  fs::create_directories(file() / "blocker");
  store->setInBackground("k", "second");
  EXPECT_FALSE(savedWhenWritten(*store));
  store->setInBackground("k", "first");
  EXPECT_FALSE(savedWhenWritten(*store));
  EXPECT_FALSE(store->set("other", 1));
  EXPECT_FALSE(store->remove("other"));

  const auto logged = [&](const std::string& fragment) {
    std::istringstream lines(readFile(dir.path() / "logs" / "debug.log"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.find(fragment) != std::string::npos ? 1 : 0;
    return count;
  };
  EXPECT_EQ(logged("[Settings] 設定を保存できなかった: " + file().string()), 1);

  fs::remove_all(file());
  EXPECT_TRUE(store->set("other", 2));
  EXPECT_EQ(logged("[Settings] 設定をまた保存できた: " + file().string()), 1);
  fs::remove(file());
  fs::create_directories(file() / "blocker");
  EXPECT_FALSE(store->set("other", 3));
  EXPECT_EQ(logged("[Settings] 設定を保存できなかった: " + file().string()), 2);
}

TEST_F(DefaultsStoreTest, AStoreThatGoesWritesWhatWasPending) {
  {
    auto store = open();
    for (int i = 0; i < 50; ++i) store->setInBackground("k" + std::to_string(i), i);
  }
  EXPECT_EQ(open()->values().size(), 50u);
}

TEST_F(DefaultsStoreTest, AnAcknowledgedWriteSurvivesAKillInTheMiddleOfLaterWrites) {
  int acknowledged[2];
  ASSERT_EQ(::pipe(acknowledged), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(acknowledged[0]);
    auto store = DefaultsStore::forDomain("killed", dir.path() / "config");
    const std::string bulk(1'000'000, 'b');
    store->setInBackground("bulk", DefaultsValue::data(bulk));
    store->setInBackground("acknowledged", "yes");
    store->whenSaved([&](bool) {
      const char byte = 'a';
      (void)::write(acknowledged[1], &byte, 1);
    });
    // Keeps rewriting the file until it is killed, most likely in the middle of a write.
    for (std::int64_t i = 0;; ++i) {
      store->set("later", i);
      if (i == 2) {
        const char byte = 'l';
        (void)::write(acknowledged[1], &byte, 1);
      }
    }
  }
  ::close(acknowledged[1]);
  char bytes[2] = {};
  ASSERT_EQ(::read(acknowledged[0], &bytes[0], 1), 1);
  ASSERT_EQ(::read(acknowledged[0], &bytes[1], 1), 1);
  ::close(acknowledged[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto reloaded = open("killed");
  EXPECT_EQ(reloaded->stringValue("acknowledged"), "yes");
  EXPECT_EQ(reloaded->dataValue("bulk").value_or(DefaultsValue::Data{}).size(), 1'000'000u);
}

TEST_F(DefaultsStoreTest, MangledDocumentsLoadWithoutHarmAndWhatLoadsRoundTrips) {
  const std::string valid =
      R"({"a": {"bool": true}, "b": {"int": -3}, "c": {"real": 0.5}, "d": {"string": "テキスト"},)"
      R"( "e": {"data": "AAEC"}, "f": {"array": [{"int": 1}, {"dict": {"x": {"string": "y"}}}]}})";
  std::mt19937 random(20261216);  // fixed seed: the same mangled inputs on every run
  for (int round = 0; round < 100; ++round) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, 1, "{}[]\":,0e-\\"[random() % 10]);
      }
      if (text.empty()) text = "{";
    }
    SCOPED_TRACE(text);
    test::TempDir local;
    writeFile(local.path() / "d.json", text);
    DefaultsStore::Values loaded;
    {
      auto store = DefaultsStore::forDomain("d", local.path());
      loaded = store->values();
      // Whatever could be read is saved and read back unchanged.
      ASSERT_TRUE(store->set("written", true));
    }
    auto reloaded = DefaultsStore::forDomain("d", local.path())->values();
    reloaded.erase("written");
    EXPECT_EQ(reloaded, loaded);
  }
}

// A write encodes again only the part of a data value after the bytes it shares with the last one written
// under its key. Whatever the changes, the file is the whole document, as encoding every value anew writes it.
TEST_F(DefaultsStoreTest, DataThatChangesALittleAtATimeIsWrittenWhole) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    test::TempDir local;
    auto store = DefaultsStore::forDomain("grow", local.path());
    // Some runs go past a few blocks of bytes, so a change can sit in any block.
    const std::size_t longest = seed % 3 == 0 ? 9000 : 40;
    std::map<std::string, DefaultsValue> expected;
    std::map<std::string, std::string> bytes;
    const auto randomBytes = [&](std::size_t n) {
      std::string out;
      for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(random() % 256));
      return out;
    };
    for (int step = 0; step < 40; ++step) {
      const std::string key = std::string(1, "abs"[random() % 3]);
      std::string& data = bytes[key];
      switch (random() % 7) {
        case 0:
          data += randomBytes(1 + random() % 5);
          break;
        case 1:
          if (!data.empty()) data[random() % data.size()] ^= static_cast<char>(1 + random() % 255);
          break;
        case 2:
          data.resize(data.size() - std::min<std::size_t>(data.size(), 1 + random() % 4));
          break;
        case 3:
          data = randomBytes(random() % (longest + 1));
          break;
        case 4:
          data.insert(0, randomBytes(1 + random() % 3));
          break;
        case 5:
          if (key == "s") {
            // The key holds text for a while, then data again.
            ASSERT_TRUE(store->set(key, "text " + std::to_string(step)));
            expected[key] = DefaultsValue("text " + std::to_string(step));
            continue;
          }
          data += randomBytes(random() % (longest + 1));
          break;
        default:
          if (key == "s" && expected.count(key)) {
            ASSERT_TRUE(store->remove(key));
            expected.erase(key);
            continue;
          }
          data.insert(data.size() / 2, randomBytes(1 + random() % 6));
      }
      if (data.size() > longest * 2) data.resize(longest * 2);
      ASSERT_TRUE(store->set(key, DefaultsValue::data(data)));
      expected[key] = DefaultsValue::data(data);

      nlohmann::json whole = nlohmann::json::object();
      for (const auto& [name, value] : expected) whole[name] = value.toJson();
      ASSERT_EQ(readFile(local.path() / "grow.json"), whole.dump(2) + "\n") << "step " << step;
    }
  }
}

TEST(DefaultsValue, StoredFormsThatAreNotValuesAreRejected) {
  const char* documents[] = {
      R"(true)", R"({})", R"({"int": 1.5})", R"({"int": 18446744073709551615})", R"({"real": "1.5"})",
      R"({"data": "abc"})", R"({"data": "ab=c"})", R"({"array": [1]})", R"({"dict": {"a": 1}})", R"({"string": null})",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(DefaultsValue::fromJson(nlohmann::json::parse(text)).has_value());
  }
}

TEST(DefaultsValue, Base64RoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    DefaultsValue::Data data(bytes.begin(), bytes.end());
    const auto text = base64Encode(data);
    EXPECT_EQ(base64Decode(text), data);
    bytes.push_back(static_cast<char>(0xF0 + n));
  }
  EXPECT_EQ(base64Encode(DefaultsValue::Data{'M', 'a', 'n'}), "TWFu");
  EXPECT_EQ(base64Encode(DefaultsValue::Data{'M', 'a'}), "TWE=");
}

}  // namespace
}  // namespace koravo
