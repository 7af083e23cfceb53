/*
 * Pins the contract between the app and a language model for eight small answer types: the JSON
 * schema each one publishes, the answers it accepts, the JSON it writes back and the exact error
 * for content that does not fit. Every type holds a single property, so one table can drive the
 * schema checks. The later tests follow a value through cleanup before sending, full decoding,
 * refusal, and partial decoding while an answer is still incomplete.
 */
#include "KoravoCore/agent/agent_picker.h"
#include "KoravoCore/agent/agent_review.h"
#include "KoravoCore/agent/semantic_meeting_planner.h"

#include "KoravoCore/llm/generable.h"
#include "KoravoCore/llm/json_schema_cleanup.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {
namespace {

using AgentGenerable::DecodingError;
using Picked = AgentPicker::Picked;
using Verdict = AgentPicker::Verdict;
using Cleaned = AgentReview::Cleaned;
using Subject = AgentReview::Subject;
using Reference = SemanticMeetingPlanner::Reference;
using Name = SemanticMeetingPlanner::Name;
using Retrieval = SemanticMeetingPlanner::Retrieval;
using Afterwards = SemanticMeetingPlanner::Afterwards;

// Checked at compile time: a type that stops meeting the Generable concept breaks the build here,
// before any test runs.
static_assert(Generable<Picked> && Generable<Verdict> && Generable<Cleaned> && Generable<Subject>);
static_assert(Generable<Reference> && Generable<Name> && Generable<Retrieval> && Generable<Afterwards>);

// Dereferences without checking, so the value must be an array that holds only strings. The calls
// below pass schema members such as "required" and "enum"; anything else there would be undefined
// behaviour rather than a test failure.
std::vector<std::string> textsOf(const JSONValue& array) {
  std::vector<std::string> out;
  for (const auto& item : *array.arrayValue()) out.push_back(*item.stringValue());
  return out;
}

// One expected schema. In the table exactly one of guide and choices is set: a type with a fixed
// list of answers has an "enum" and no description, the others have a description and no "enum".
struct SchemaCase {
  JSONValue schema;
  std::string title;
  std::string field;
  std::string type;
  std::optional<std::string> guide;
  std::optional<std::vector<std::string>> choices;
};

TEST(ModelSchemasTest, EachSchemaHasOneFieldWithItsGuide) {
  const SchemaCase cases[] = {
      {Picked::generationSchema(), "Picked", "numbers", "array",
       "利用者が指しているものの番号。当てはまるものが無ければ空。複数当てはまれば当てはまる順に", std::nullopt},
      {Verdict::generationSchema(), "Verdict", "matches", "boolean",
       "利用者の言葉がこの候補のことを言っていれば true。名前や内容が別のものなら false", std::nullopt},
      {Cleaned::generationSchema(), "Cleaned", "text", "string",
       "整えた文。切れ端を取り除くだけで、言葉を足したり言い換えたりしない", std::nullopt},
      {Subject::generationSchema(), "Subject", "text", "string",
       "メールの件名。本文の言葉を使い、20 字以内。挨拶や「件名:」は付けない", std::nullopt},
      {Reference::generationSchema(), "Reference", "value", "string", std::nullopt,
       std::vector<std::string>{"次の予定", "開催中", "直前に扱った会議", "日時を指定", "予定名や人物を指定",
                                "対象が不明"}},
      {Name::generationSchema(), "Name", "title", "string",
       "発話に含まれる予定の名前。日時や人名、会議サービス、操作の言葉を除く。無ければ空の文字列。", std::nullopt},
      {Retrieval::generationSchema(), "Retrieval", "wantsAddress", "boolean",
       "既存の予定に参加するためのリンク・URL・接続先を知りたい依頼である。"
       "単に会議をしたいだけならfalse。",
       std::nullopt},
      {Afterwards::generationSchema(), "Afterwards", "operation", "string", std::nullopt,
       std::vector<std::string>{"表示する", "コピーする", "ブラウザで開く"}},
  };
  for (const auto& c : cases) {
    // Adds the type name to every failure in this round, since the assertions below read the same
    // for all rows.
    SCOPED_TRACE(c.title);
    EXPECT_EQ(*c.schema.member("title")->stringValue(), c.title);
    // The guide belongs to the property, so the schema object itself must not carry a description.
    EXPECT_EQ(c.schema.member("description"), nullptr);
    // Both lists must name the one field: "x-order" gives the property order, and "required" stops
    // the model from leaving the field out.
    EXPECT_EQ(textsOf(*c.schema.member("x-order")), std::vector<std::string>{c.field});
    EXPECT_EQ(textsOf(*c.schema.member("required")), std::vector<std::string>{c.field});
    const JSONValue& properties = *c.schema.member("properties");
    // These two checks are ASSERTs because the lines after them dereference p; going on with a
    // null pointer would crash instead of reporting the row.
    ASSERT_EQ(properties.objectValue()->size(), 1u);
    const JSONValue* p = properties.member(c.field);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p->member("type")->stringValue(), c.type);
    if (c.guide) {
      // Byte for byte: canonical equivalence would let a changed prompt pass.
      EXPECT_EQ(std::string(*p->member("description")->stringValue()), *c.guide);
    } else {
      EXPECT_EQ(p->member("description"), nullptr);
    }
    if (c.choices) {
      EXPECT_EQ(textsOf(*p->member("enum")), *c.choices);
    } else {
      EXPECT_EQ(p->member("enum"), nullptr);
    }
    // Limits said in words stay words: no count or length guide.
    for (const char* limit : {"maxItems", "minItems", "maxLength", "minLength"}) EXPECT_EQ(p->member(limit), nullptr);
  }
  // The table sees only "array" for Picked, so the element type is checked on its own. It has to
  // agree with decoding, which refuses 1.5 and "1" as elements.
  EXPECT_EQ(*Picked::generationSchema().member("properties")->member("numbers")->member("items")->member("type"),
            JSONValue("integer"));
}

TEST(ModelSchemasTest, SchemasSentToAnApiKeepTheirFields) {
  // The cleanup before sending drops titles and ordering hints; a field that is itself named "title" stays.
  const JSONValue cleaned = JSONSchemaCleanup::cleaned(Name::generationSchema());
  EXPECT_EQ(cleaned.member("title"), nullptr);
  EXPECT_EQ(cleaned.member("x-order"), nullptr);
  ASSERT_NE(cleaned.member("properties")->member("title"), nullptr);
  EXPECT_EQ(textsOf(*cleaned.member("required")), std::vector<std::string>{"title"});
  EXPECT_EQ(Name::decode(JSONValue::parse(R"({"title": "定例"})")), Name{"定例"});
}

TEST(ModelSchemasTest, AnswersAreReadByPropertyNameAndWrittenBack) {
  // An empty list is a valid answer, meaning that nothing matched, and differs from a missing
  // property, which is refused further down.
  EXPECT_EQ(Picked::decode(JSONValue::parse(R"({"numbers": []})")), Picked{});
  // Order and sign are kept, with no sorting or range check on the numbers. 9007199254740992 is 2
  // to the power 53, far beyond 32 bits, so the elements have to be read as 64-bit integers.
  EXPECT_EQ(Picked::decode(JSONValue::parse(R"({"numbers": [3, 1, -2, 9007199254740992]})")),
            (Picked{{3, 1, -2, 9007199254740992LL}}));
  EXPECT_EQ(Verdict::decode(JSONValue::parse(R"({"matches": true})")), Verdict{true});
  EXPECT_EQ(Cleaned::decode(JSONValue::parse(R"({"text": "明日は休みます"})")), Cleaned{"明日は休みます"});
  EXPECT_EQ(Subject::decode(JSONValue::parse(R"({"text": "見積もりの件"})")), Subject{"見積もりの件"});
  EXPECT_EQ(Name::decode(JSONValue::parse(R"({"title": ""})")), Name{""});
  EXPECT_EQ(Retrieval::decode(JSONValue::parse(R"({"wantsAddress": false})")), Retrieval{false});
  // Goes through choices() instead of repeating the texts, so a choice added later is covered by
  // the round trip as well.
  for (const auto& choice : Reference::choices()) {
    EXPECT_EQ(Reference::decode(Reference{choice}.generatedContent()), Reference{choice});
  }
  for (const auto& choice : Afterwards::choices()) {
    EXPECT_EQ(Afterwards::decode(Afterwards{choice}.generatedContent()), Afterwards{choice});
  }
  EXPECT_EQ((Picked{{2, 5}}.generatedContent()), JSONValue::parse(R"({"numbers": [2, 5]})"));
  EXPECT_EQ(Verdict{true}.generatedContent(), JSONValue::parse(R"({"matches": true})"));
  EXPECT_EQ(Subject{"件名"}.generatedContent(), JSONValue::parse(R"({"text": "件名"})"));
  EXPECT_EQ(Retrieval{true}.generatedContent(), JSONValue::parse(R"({"wantsAddress": true})"));
}

TEST(ModelSchemasTest, ContentThatDoesNotFitIsRefused) {
  // Wrapping each call in a function that returns nothing lets types with different decode results
  // share one table.
  struct Case {
    std::function<void()> decode;
    const char* message;
  };
  const auto parse = [](const char* json) { return JSONValue::parse(json); };
  // Three kinds of refusal are told apart: content that is not an object, a missing property and a
  // value of the wrong type. A null counts as missing, as the Subject row shows, and property
  // names are case-sensitive, so "Text" does not stand in for "text". 1e30 is a whole number but
  // exceeds the 64-bit range of about 9.2e18, so it is refused like 1.5. For the choice types the
  // message quotes the offending value as JSON, hence quotes around a text and none around 1.
  const Case cases[] = {
      {[&] { Picked::decode(parse(R"({})")); }, "Missing property \"numbers\" of Picked"},
      {[&] { Picked::decode(parse(R"({"numbers": [1.5]})")); },
       "Property \"numbers\" of Picked is not an array of integers"},
      {[&] { Picked::decode(parse(R"({"numbers": ["1"]})")); },
       "Property \"numbers\" of Picked is not an array of integers"},
      {[&] { Picked::decode(parse(R"({"numbers": [1e30]})")); },
       "Property \"numbers\" of Picked is not an array of integers"},
      {[&] { Picked::decode(parse(R"({"numbers": 1})")); },
       "Property \"numbers\" of Picked is not an array of integers"},
      {[&] { Verdict::decode(parse(R"({"matches": "true"})")); }, "Property \"matches\" of Verdict is not a boolean"},
      {[&] { Verdict::decode(parse(R"([true])")); }, "Content of Verdict is not an object"},
      {[&] { Cleaned::decode(parse(R"({"Text": "a"})")); }, "Missing property \"text\" of Cleaned"},
      {[&] { Subject::decode(parse(R"({"text": null})")); }, "Missing property \"text\" of Subject"},
      // The model may only answer with a listed text; nothing else is taken for one.
      {[&] { Reference::decode(parse(R"({"value": "次の会議"})")); }, "Cannot decode Reference from \"次の会議\""},
      {[&] { Reference::decode(parse(R"({"value": " 開催中"})")); }, "Cannot decode Reference from \" 開催中\""},
      {[&] { Afterwards::decode(parse(R"({"operation": "開く"})")); }, "Cannot decode Afterwards from \"開く\""},
      {[&] { Afterwards::decode(parse(R"({"operation": 1})")); }, "Cannot decode Afterwards from 1"},
      {[&] { Name::decode(parse(R"({"title": 3})")); }, "Property \"title\" of Name is not a string"},
      {[&] { Retrieval::decode(parse(R"({})")); }, "Missing property \"wantsAddress\" of Retrieval"},
  };
  for (const auto& c : cases) {
    try {
      c.decode();
      // Reached only when decode returned normally. Without this line a row that wrongly accepts
      // its content would pass unnoticed.
      ADD_FAILURE() << "decoded: " << c.message;
    } catch (const DecodingError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The non-throwing form reports the same refusals as an empty optional, both for an unlisted
  // choice and for a missing property.
  EXPECT_EQ(Reference::fromGeneratedContent(parse(R"({"value": "未定"})")), std::nullopt);
  EXPECT_EQ(Picked::fromGeneratedContent(parse(R"({})")), std::nullopt);
}

TEST(ModelSchemasTest, PartialAnswersKeepTheirGenerationIdentifier) {
  const Uuid id = *Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  const JSONValue empty = JSONValue::Object{};
  // A caller that passes the same id for successive snapshots of one answer can recognise them as
  // one generation, so the id must come back unchanged.
  const auto picked = Picked::Partial::fromGeneratedContent(JSONValue::parse(R"({"numbers": [2]})"), id);
  EXPECT_EQ(picked.id, id);
  EXPECT_EQ(picked.numbers, (std::vector<std::int64_t>{2}));
  // In a partial answer a missing property is normal and leaves the field empty, whereas decode on
  // the full type throws for the same content.
  EXPECT_EQ(Verdict::Partial::fromGeneratedContent(empty, id).matches, std::nullopt);
  EXPECT_EQ(Subject::Partial::fromGeneratedContent(JSONValue::parse(R"({"text": "見積"})")).text, "見積");
  EXPECT_EQ(Afterwards::Partial::fromGeneratedContent(empty).operation, std::nullopt);
  // Without an id from the caller each partial gets a fresh one: not the default Uuid, and
  // different between two calls with equal content.
  const auto a = Name::Partial::fromGeneratedContent(empty);
  const auto b = Name::Partial::fromGeneratedContent(empty);
  EXPECT_NE(a.id, Uuid());
  EXPECT_NE(a.id, b.id);
  // Partial excuses absence only. A value that is present but unlisted or of the wrong type still
  // throws.
  EXPECT_THROW(Reference::Partial::fromGeneratedContent(JSONValue::parse(R"({"value": "そのうち"})")), DecodingError);
  EXPECT_THROW(Retrieval::Partial::fromGeneratedContent(JSONValue::parse(R"({"wantsAddress": 1})")), DecodingError);
}

}  // namespace
}  // namespace koravo
