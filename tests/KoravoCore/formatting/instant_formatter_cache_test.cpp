#include "KoravoCore/formatting/instant_formatter_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace koravo {
namespace {

struct CountingDictionary {
  explicit CountingDictionary(const std::vector<VocabularyTerm>& vocabulary) : terms(vocabulary.size()) { ++builds; }
  std::size_t terms;
  static inline std::atomic<int> builds = 0;
};

class InstantFormatterCacheTest : public ::testing::Test {
 protected:
  // The counter is static and outlives a single test, so it must start again at zero.
  void SetUp() override { CountingDictionary::builds = 0; }
  // Declared before the cache, so it exists when the cache is built and is destroyed after it.
  std::mutex lock;
  InstantFormatterCache<CountingDictionary> cache{lock};
};

const std::vector<VocabularyTerm> kFirst = {{"GitHub", {"git hub"}}, {"Kotlin", {}}};
const std::vector<VocabularyTerm> kSecond = {{"GitHub", {"git hub"}}, {"Swift", {}}};

TEST_F(InstantFormatterCacheTest, buildsOncePerUnchangedVocabulary) {
  const auto first = cache.dictionaryFor(kFirst);
  // A copy has other addresses, so a hit here proves comparison by content.
  const auto again = cache.dictionaryFor(std::vector<VocabularyTerm>(kFirst));
  EXPECT_EQ(first, again);
  EXPECT_EQ(CountingDictionary::builds, 1);
}

TEST_F(InstantFormatterCacheTest, rebuildsOnEveryChangeOfVocabulary) {
  const std::vector<std::vector<VocabularyTerm>> sequence = {
      kFirst, kSecond, kFirst,
      {},                                       // an empty vocabulary is a vocabulary of its own
      {},
      {{"GitHub", {"hub git", "git hub"}}},     // alias order counts
      {{"GitHub", {"git hub", "hub git"}}},
      {{"GitHub ", {"git hub", "hub git"}}},    // so does a surface that differs only by a space
  };
  // Going back to the first vocabulary builds a third time: just the latest dictionary is kept.
  const int expectedBuilds[] = {1, 2, 3, 4, 4, 5, 6, 7};
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cache.dictionaryFor(sequence[i])->terms, sequence[i].size());
    EXPECT_EQ(CountingDictionary::builds, expectedBuilds[i]);
  }
}

TEST_F(InstantFormatterCacheTest, aReplacedDictionaryStaysUsableForItsHolder) {
  const auto first = cache.dictionaryFor(kFirst);
  cache.dictionaryFor({});
  EXPECT_EQ(first->terms, 2u);
}

TEST_F(InstantFormatterCacheTest, concurrentCallersWithOneNewVocabularyShareOneBuild) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and nothing is reallocated.
  std::vector<const CountingDictionary*> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = cache.dictionaryFor(kFirst).get(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(CountingDictionary::builds, 1);
  for (const auto* dictionary : seen) EXPECT_EQ(dictionary, seen.front());
}

}  // namespace
}  // namespace koravo
