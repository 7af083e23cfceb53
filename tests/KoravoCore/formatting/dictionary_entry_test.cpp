/*
 * Pins the stored JSON of dictionary entries: what an object must hold to decode, how a whole list
 * is written and read, and how an encoder that lives through many edits keeps giving the bytes
 * that wholeList writes afresh. In the random test each DictionaryEdit changes the list, and its
 * report goes two ways: the count of kept leading entries to the encoder, the row changes to
 * expectRowsTold, which replays them over the old list. The text form of the ids is checked last.
 */
#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/settings/dictionary_edit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <random>

namespace koravo {
namespace {

// Upper case on purpose: toString writes upper-case hex and is compared with this text, while
// fromString also reads lower case.
constexpr const char* kId = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

TEST(DictionaryEntry, DecodingRequiresIdAndTerm) {
  struct Case {
    const char* json;
    std::optional<DictionaryEntry> entry;
  };
  // Absent or null aliases decode to an empty list, unknown keys are ignored and an empty term is
  // accepted. A missing id or term, a value of the wrong type, even one number among the aliases,
  // or an id without hyphens gives no entry.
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
    // parse throws on malformed JSON, so each case must be valid JSON and differ only in its
    // shape.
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
  // Compared as raw text because parsing would hide a changed key order, added white space or
  // escaped non-ASCII characters.
  const std::string firstEntry =
      R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","term":"Kubernetes","aliases":["クバネティス","クーベネティス"]},)";
  EXPECT_EQ(bytes->substr(0, firstEntry.size()), firstEntry);
  // An entry without aliases still writes the key, with an empty array.
  EXPECT_NE(bytes->find(R"("aliases":[]})"), std::string::npos);
  EXPECT_EQ(decodeDictionaryEntries(*bytes), entries);
  EXPECT_EQ(encodeDictionaryEntries({}), "[]");
}

// The stored form written in one go, as the store has always had it.
std::string wholeList(const std::vector<DictionaryEntry>& entries) {
  // ordered_json keeps keys in insertion order; plain nlohmann::json would sort them and put
  // "aliases" first.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& e : entries) array.push_back({{"id", e.id.toString()}, {"term", e.term}, {"aliases", e.aliases}});
  // dump throws on text that is not UTF-8, so callers pass only lists that can be stored.
  return array.dump();
}

// One encoder serves all the steps and each step builds on the list the last one left, so anything
// stale it carried over would show in the bytes.
TEST(DictionaryEncoder, EveryChangeOfALongLivedListGivesTheBytesOfTheWholeList) {
  std::vector<DictionaryEntry> list;
  for (int i = 0; i < 100; ++i) list.push_back({Uuid::random(), "term" + std::to_string(i), {"alias"}});
  // Entry 3 is neither removed nor moved by the steps before the twin is added, so the list then
  // holds this id twice with different terms and aliases. Bytes looked up by id alone would be
  // wrong for one of them.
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
  // The byte 0xFF never occurs in UTF-8, so this entry has no JSON form. The encoder must report
  // that, then give the right bytes again once the entry is gone.
  list.push_back({Uuid::random(), std::string("\xff"), {}});
  EXPECT_EQ(encoder.encode(list), std::nullopt);
  list.pop_back();
  EXPECT_EQ(encoder.encode(list), wholeList(list));
}

// A view that follows `rows` over `before`, reading only the rows it is told are new or changed, shows `after`.
void expectRowsTold(const std::vector<DictionaryEntry>& before, const DictionaryRowChanges& rows,
                    const std::vector<DictionaryEntry>& after) {
  // A filled row is one the view still shows from before; nullopt marks a row it was told to read
  // again.
  std::vector<std::optional<DictionaryEntry>> shown(before.begin(), before.end());
  for (const auto& row : rows) {
    const auto at = shown.begin() + static_cast<std::ptrdiff_t>(row.first);
    switch (row.kind) {
      case DictionaryRowChange::Kind::inserted:
        // Positions count in the list as the earlier changes left it, so the order of rows
        // matters. first may equal the size, which inserts at the end.
        ASSERT_LE(row.first, shown.size());
        shown.insert(at, row.count, std::nullopt);
        break;
      case DictionaryRowChange::Kind::removed:
        ASSERT_LE(row.first + row.count, shown.size());
        shown.erase(at, at + static_cast<std::ptrdiff_t>(row.count));
        break;
      case DictionaryRowChange::Kind::changed:
        ASSERT_LE(row.first + row.count, shown.size());
        std::fill(at, at + static_cast<std::ptrdiff_t>(row.count), std::nullopt);
        break;
      case DictionaryRowChange::Kind::reset:
        // After a reset no old row is left to compare, so the checks below cannot fail.
        shown.assign(after.size(), std::nullopt);
        break;
    }
  }
  ASSERT_EQ(shown.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Only rows still shown are compared. Naming too many rows passes; a changed row that was not
    // named fails.
    if (shown[i]) {
      EXPECT_EQ(*shown[i], after[i]) << "row " << i << " changed untold";
    }
  }
}

// The settings' own encoder is told how many leading entries each edit left as they were, and compares
// only past them; over many random edits, the edit's word must hold and the bytes must be the whole list's.
// The rows each edit names are all that a view following the list needs to read again.
TEST(DictionaryEncoder, EditsThatSayWhatTheyLeftGiveTheBytesOfTheWholeList) {
  using Source = DictionaryEdit::Source;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<DictionaryEntry> list;
    for (int i = 0; i < 20; ++i) list.push_back({Uuid::random(), "t" + std::to_string(i), {"a"}});
    DictionaryEncoder encoder;
    // Encoded once before the edits, so that the first count of unchanged entries has an earlier
    // encoding to refer to.
    ASSERT_NE(encoder.encoded(list), nullptr);
    // Holds how many leading entries are the same as at the last call of the encoder.
    std::size_t unchanged = list.size();
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(step);
      // Needs a non-empty list, since it divides by the size; the switch below falls to the append
      // when the list is empty.
      const auto pick = [&]() -> const DictionaryEntry& { return list[random() % list.size()]; };
      const std::string term = "w" + std::to_string(step);
      // Now and then a text that is not UTF-8, which has no stored form until it goes again.
      const std::string spelled = random() % 12 == 0 ? term + "\xff" : term;
      DictionaryEdit edit;
      switch (list.empty() ? 0 : random() % 5) {
        case 0:
          edit = DictionaryEdit::append({{Uuid::random(), spelled, {}}, {Uuid::random(), term + "b", {"x"}}}, Source::client);
          break;
        case 1:
          edit = DictionaryEdit::update({pick().id, spelled, {"y" + std::to_string(step)}}, Source::client);
          break;
        case 2:
          edit = DictionaryEdit::update({pick().id, "ignored", {spelled}}, Source::window);
          break;
        case 3:
          // The two picks may be the same entry and the third id is new, so removal has to cope
          // with repeated and unknown ids.
          edit = DictionaryEdit::remove({pick().id, pick().id, Uuid::random()});
          break;
        default: {
          // Half the list at once, scattered.
          auto whole = list;
          std::shuffle(whole.begin(), whole.end(), random);
          // Rounds down, so a list of one entry gives an edit that removes nothing.
          whole.resize(whole.size() / 2);
          std::vector<Uuid> ids;
          for (const auto& entry : whole) ids.push_back(entry.id);
          edit = DictionaryEdit::remove(std::move(ids));
        }
      }
      const auto before = list;
      DictionaryRowChanges rows;
      const std::size_t kept = edit.applyTo(list, &rows);
      // Also guards the next line, whose iterators would run past the shorter list if kept were
      // too large.
      ASSERT_LE(kept, std::min(before.size(), list.size()));
      EXPECT_TRUE(std::equal(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), before.begin()));
      expectRowsTold(before, rows, list);
      // Both counts describe a prefix, so the smaller holds for both: with 20 entries encoded and
      // an edit that kept 12, the encoder may skip comparing the first 12 only.
      unchanged = std::min(unchanged, kept);

      const std::string* bytes = encoder.encoded(list, unchanged);
      unchanged = list.size();
      // 0xFF is the only invalid byte the edits put in, so looking for it in terms and aliases
      // tells whether the list has a stored form.
      const bool storable = std::none_of(list.begin(), list.end(), [](const DictionaryEntry& entry) {
        return entry.term.find('\xff') != std::string::npos ||
               std::any_of(entry.aliases.begin(), entry.aliases.end(), [](const std::string& alias) { return alias.find('\xff') != std::string::npos; });
      });
      if (!storable) {
        EXPECT_EQ(bytes, nullptr);
        // The bad text goes again at once, or the rest of the run would have nothing to compare.
        std::erase_if(list, [](const DictionaryEntry& entry) {
          return entry.term.find('\xff') != std::string::npos ||
                 std::any_of(entry.aliases.begin(), entry.aliases.end(), [](const std::string& alias) { return alias.find('\xff') != std::string::npos; });
        });
        // The bad entries may have stood anywhere, so nothing is claimed unchanged and the encoder
        // compares from the start.
        unchanged = 0;
        bytes = encoder.encoded(list, unchanged);
        unchanged = list.size();
      }
      ASSERT_NE(bytes, nullptr);
      ASSERT_EQ(*bytes, wholeList(list));
    }
  }
}

TEST(DictionaryEntry, OneBadEntryFailsTheWholeList) {
  // The first entry is valid, so only the second can make the list fail.
  const std::string list = std::string(R"([{"id":")") + kId + R"(","term":"ok"},{"id":"bad","term":"x"}])";
  EXPECT_EQ(decodeDictionaryEntries(list), std::nullopt);
  EXPECT_EQ(decodeDictionaryEntries("{}"), std::nullopt);
  EXPECT_EQ(decodeDictionaryEntries(""), std::nullopt);
  // An empty array is a list with no entries, which callers can tell from nullopt, the sign of a
  // failure.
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
  // Character 14 follows "8-4-" and its hyphens and holds the version, 4 for random ids.
  EXPECT_EQ(a.toString()[14], '4');
  // Character 19 opens the fourth group. Its top two bits are fixed at 10, which leaves 8, 9, A or
  // B.
  EXPECT_NE(std::string("89AB").find(a.toString()[19]), std::string::npos);
  EXPECT_EQ(Uuid::fromString(a.toString()), a);
}

}  // namespace
}  // namespace koravo
