#include "KoravoCore/formatting/dictionary_entry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
