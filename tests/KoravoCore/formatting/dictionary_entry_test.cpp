#include "KoravoCore/formatting/dictionary_entry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace koravo {
namespace {

constexpr const char* kId = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

TEST(DictionaryEntry, DecodingRequiresIdAndTerm) {
  struct Case {
    const char* json;
    std::optional<DictionaryEntry> entry;
  };
  const auto id = *Uuid::fromString(kId);
  const Case cases[] = {
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":"K","aliases":["a","b"]})", DictionaryEntry{id, "K", {"a", "b"}}},
      {R"({"id":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","term":"K"})", DictionaryEntry{id, "K", {}}},
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":"K","aliases":null,"extra":1})", DictionaryEntry{id, "K", {}}},
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":""})", DictionaryEntry{id, "", {}}},
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})", std::nullopt},
      {R"({"term":"K"})", std::nullopt},
      {R"({"id":"0F1E2D3C4B5A69788796A5B4C3D2E1F0","term":"K"})", std::nullopt},
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG","term":"K"})", std::nullopt},
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":3})", std::nullopt},
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":"K","aliases":"a"})", std::nullopt},
      {R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":"K","aliases":["a",1]})", std::nullopt},
      {R"(["K"])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DictionaryEntry::fromJson(nlohmann::json::parse(c.json)), c.entry) << c.json;
  }
}

TEST(DictionaryEntry, EncodedListWritesAllThreeKeysAndRoundTrips) {
  const std::vector<DictionaryEntry> entries{
      {*Uuid::fromString(kId), "Kubernetes", {"クバネティス", "クーベネティス"}},
      {Uuid::random(), "改行\nと\"引用符\"", {}},
  };
  const auto bytes = encodeDictionaryEntries(entries);
  ASSERT_TRUE(bytes.has_value());
  const std::string firstEntry =
      R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":"Kubernetes","aliases":["クバネティス","クーベネティス"]},)";
  EXPECT_EQ(bytes->substr(0, firstEntry.size()), firstEntry);
  EXPECT_NE(bytes->find(R"("aliases":[]})"), std::string::npos);
  EXPECT_EQ(decodeDictionaryEntries(*bytes), entries);
  EXPECT_EQ(encodeDictionaryEntries({}), "[]");
}

// The stored form written in one go, as the store has always had it.
std::string wholeList(const std::vector<DictionaryEntry>& entries) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& e : entries) array.push_back({{"id", e.id.toString()}, {"term", e.term}, {"aliases", e.aliases}});
  return array.dump();
}

TEST(DictionaryEncoder, EveryChangeOfALongLivedListGivesTheBytesOfTheWholeList) {
  std::vector<DictionaryEntry> list;
  for (int i = 0; i < 100; ++i) list.push_back({Uuid::random(), "term" + std::to_string(i), {"alias"}});
  const Uuid twin = list[3].id;
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"first encoding", [] {}},
      {"append", [&] { list.push_back({Uuid::random(), "new", {}}); }},
      {"edit a term", [&] { list[5].term = "edited"; }},
      {"edit aliases only", [&] { list[6].aliases.push_back("さらに"); }},
      {"remove", [&] { list.erase(list.begin() + 7); }},
      {"reorder", [&] { std::swap(list[0], list[50]); }},
      {"two entries with one id", [&] { list.push_back({twin, "twin", {"other"}}); }},
      {"empty", [&] { list.clear(); }},
      {"refill", [&] {
         for (int i = 0; i < 300; ++i) list.push_back({Uuid::random(), "t" + std::to_string(i), {}});
       }},
  };
  DictionaryEncoder encoder;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(encoder.encode(list), wholeList(list));
  }
  list.push_back({Uuid::random(), std::string("\xff"), {}});
  EXPECT_EQ(encoder.encode(list), std::nullopt);
  list.pop_back();
  EXPECT_EQ(encoder.encode(list), wholeList(list));
}

TEST(DictionaryEntry, OneBadEntryFailsTheWholeList) {
  const std::string list = std::string(R"([{"id":")") + kId + R"(","term":"ok"},{"id":"bad","term":"x"}])";
  EXPECT_EQ(decodeDictionaryEntries(list), std::nullopt);
  EXPECT_EQ(decodeDictionaryEntries("{}"), std::nullopt);
  EXPECT_EQ(decodeDictionaryEntries(""), std::nullopt);
  EXPECT_EQ(decodeDictionaryEntries("[]"), std::vector<DictionaryEntry>{});
}

TEST(Uuid, TextFormAndRandomVersion) {
  const auto id = Uuid::fromString("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->toString(), kId);
  EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
  for (const char* bad : {"", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F00",
                          "0F1E2D3C+4B5A-6978-8796-A5B4C3D2E1F0", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F}"}) {
    EXPECT_EQ(Uuid::fromString(bad), std::nullopt) << bad;
  }
  const auto a = Uuid::random();
  const auto b = Uuid::random();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.toString()[14], '4');
  EXPECT_NE(std::string("89AB").find(a.toString()[19]), std::string::npos);
  EXPECT_EQ(Uuid::fromString(a.toString()), a);
}

}  // namespace
}  // namespace koravo
