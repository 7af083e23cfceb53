#include "KoravoCore/links/link_reading_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace koravo {
namespace {

using LaunchMatching::Entry;

// A reading function that counts what it was asked to read.
struct CountingReader {
  std::vector<std::string> asked;
  LaunchMatching::RomajiKey function() {
    return [this](std::string_view text) {
      asked.emplace_back(text);
      return "r:" + std::string(text);
    };
  }
};

// A file of these records under the header of the tokenizer "mecab 1".
std::string kept(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string bytes = "koravo link readings 1\nmecab 1\n";
  for (const auto& [text, reading] : records) bytes.append(text).append(1, '\0').append(reading).append(1, '\0');
  return bytes;
}

class LinkReadingCacheTest : public ::testing::Test {
 protected:
  test::TempDir dir{"kvrc"};
  std::filesystem::path file = dir / "links.readings";
  const std::vector<Entry> links{{"1", "設計書", {"spec", "仕様"}}, {"2", "Docs", {}}};

  // What a start over `links` reads with the tokenizer, after a start that kept its readings.
  std::vector<std::string> readAtNextStart(const std::string& identity) {
    {
      CountingReader first;
      LinkReadingCache cache(file, "mecab 1", first.function());
      cache.expect(links);
      for (const char* text : {"設計書", "spec", "仕様", "Docs"}) cache.reading(text);
      cache.save(links);
    }
    CountingReader next;
    LinkReadingCache cache(file, identity, next.function());
    cache.expect(links);
    for (const char* text : {"設計書", "spec", "仕様", "Docs"}) EXPECT_EQ(cache.reading(text), "r:" + std::string(text));
    return next.asked;
  }
};

TEST_F(LinkReadingCacheTest, KeptReadingsServeTheNextStartOfTheSameTokenizerOnly) {
  EXPECT_TRUE(readAtNextStart("mecab 1").empty());
  EXPECT_EQ(readAtNextStart("mecab 2").size(), 4u);
}

TEST_F(LinkReadingCacheTest, ADamagedOrForeignFileIsReadAgainAndReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    std::size_t readAgain;
  };
  const auto write = [](std::string bytes) {
    return [bytes](const std::filesystem::path& at) { std::ofstream(at, std::ios::binary) << bytes; };
  };
  const Case cases[] = {
      {"garbage", write("\x89PNG\r\n\x1a\n not readings"), 4},
      {"another format", write(std::string("koravo link readings 0\nmecab 1\n") + "spec" + '\0' + "x" + '\0'), 4},
      // The records before a cut are kept, the cut one is read again.
      {"cut off inside a record",
       write(std::string("koravo link readings 1\nmecab 1\n") + "spec" + '\0' + "r:spec" + '\0' + "Docs" + '\0' + "r:D"),
       3},
      {"larger than any real list",
       [](const std::filesystem::path& at) {
         const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         ASSERT_EQ(ftruncate(fd, static_cast<off_t>(LinkReadingCache::kMaxFileBytes + 1)), 0);
         ::close(fd);
       },
       4},
      {"a folder in its place", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }, 4},
      // Five records for four names and aliases: not kept for these links, so none of it is used.
      {"more records than the links have texts",
       write(kept({{"spec", "r:spec"}, {"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}})), 4},
      {"larger than the links' readings could be", write(kept({{"spec", std::string(4096, 'r')}})), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file);
    c.damage(file);
    CountingReader reader;
    {
      LinkReadingCache cache(file, "mecab 1", reader.function());
      cache.expect(links);
      for (const char* text : {"設計書", "spec", "仕様", "Docs"}) EXPECT_EQ(cache.reading(text), "r:" + std::string(text));
      EXPECT_EQ(reader.asked.size(), c.readAgain);
      cache.save(links);
    }
    if (std::filesystem::is_regular_file(file)) {
      EXPECT_TRUE(readAtNextStart("mecab 1").empty()) << "replaced by the save";
    }
  }
}

TEST_F(LinkReadingCacheTest, TheFileHoldsTheLinksReadingsAndIsWrittenOnlyWhenOneWasRead) {
  CountingReader reader;
  {
    LinkReadingCache cache(file, "mecab 1", reader.function());
    cache.expect(links);
    for (const char* text : {"設計書", "spec", "仕様", "Docs", "カレンダーを見せて"}) cache.reading(text);
    cache.save(links);
  }
  {
    // A start that reads nothing new leaves the file alone; the spoken phrase was never kept.
    LinkReadingCache cache(file, "mecab 1", reader.function());
    cache.expect(links);
    for (const char* text : {"設計書", "spec", "仕様", "Docs"}) cache.reading(text);
    std::filesystem::remove(file);
    cache.save(links);
    EXPECT_FALSE(std::filesystem::exists(file));
    cache.reading("カレンダーを見せて");
    cache.save(links);
    EXPECT_FALSE(std::filesystem::exists(file));
    // A removed link's readings go, a new one's are added.
    const std::string withNul("weekly\0report", 13);
    const std::vector<Entry> changed{{"2", "Docs", {}}, {"3", "週報", {withNul}}};
    for (const auto& text : {std::string("Docs"), std::string("週報"), withNul}) {
      cache.reading(text);
    }
    cache.save(changed);
  }
  reader.asked.clear();
  LinkReadingCache cache(file, "mecab 1", reader.function());
  cache.expect({{"2", "Docs", {}}, {"3", "週報", {std::string("weekly\0report", 13)}}});
  for (const auto& text : {std::string("Docs"), std::string("週報"), std::string("weekly\0report", 13), std::string("spec")}) {
    cache.reading(text);
  }
  // A text holding a NUL cannot be stored, and the removed link's alias was dropped.
  EXPECT_EQ(reader.asked, (std::vector<std::string>{std::string("weekly\0report", 13), "spec"}));
}

TEST_F(LinkReadingCacheTest, ARemovedLinksReadingsLeaveTheFileAtTheNextSave) {
  EXPECT_TRUE(readAtNextStart("mecab 1").empty());
  const auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<Entry> left{{"2", "Docs", {}}};
  CountingReader reader;
  LinkReadingCache cache(file, "mecab 1", reader.function());
  cache.expect(links);
  for (const char* text : {"設計書", "spec", "仕様", "Docs"}) cache.reading(text);
  cache.save(links);
  EXPECT_NE(bytes().find("設計書"), std::string::npos);
  // Nothing is read anew, yet the file loses the removed link's name, alias and readings.
  cache.save(left);
  EXPECT_TRUE(reader.asked.empty());
  EXPECT_EQ(bytes(), kept({{"Docs", "r:Docs"}}));
}

}  // namespace
}  // namespace koravo
