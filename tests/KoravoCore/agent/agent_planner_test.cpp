/*
 * Fixes the contract between the planner's generable types and the content a model returns: the
 * schema sent out, the strict decoding of a finished answer, and the lenient reading of one still
 * arriving. One complete sample answer is the base, and two helpers derive faulty variants by
 * removing or replacing a member. Strict reading comes in two forms that must agree: decode throws
 * an error naming the problem, while fromGeneratedContent gives an empty optional for the same
 * content. Guide texts are compared literally, so rewording a prompt means editing the expectation
 * here.
 */
#include "KoravoCore/agent/agent_planner.h"

#include "KoravoCore/llm/generable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo::AgentPlanner {
namespace {

using AgentGenerable::DecodingError;

// Checked at compile time, so a type that stops satisfying the concept breaks the build before any
// test runs.
static_assert(Generable<Understanding>);
static_assert(Generable<Alternatives>);

// Dereferences both accessors unchecked, so the argument must be an array holding only strings. It
// is meant for schema parts such as "enum" and "x-order".
std::vector<std::string> textsOf(const JSONValue& array) {
  std::vector<std::string> out;
  for (const auto& item : *array.arrayValue()) out.push_back(*item.stringValue());
  return out;
}

// Has all six properties with the right types. The empty topic and the false group are real values
// here, not absent ones, so decoding succeeds.
JSONValue sendHello() {
  return JSONValue::parse(R"({"summary": "やまだくんに LINE で『おはよう』と送る", "kind": "sendMessage",
      "people": ["やまだくん"], "group": false, "message": "おはよう", "topic": ""})");
}

// Copies the members before erasing, so the caller's value stays as it was. Calls can be nested to
// combine several faults in one content.
JSONValue without(JSONValue content, const std::string& key) {
  JSONValue::Object members = *content.objectValue();
  members.erase(key);
  return members;
}

// Replaces the member if the key exists and adds it otherwise: "kind" is overwritten, while
// "extra" becomes a seventh member.
JSONValue with(JSONValue content, const std::string& key, JSONValue value) {
  JSONValue::Object members = *content.objectValue();
  members.insert_or_assign(key, std::move(value));
  return members;
}

TEST(AgentPlannerTest, ModelKindRawValuesAreTheCaseNamesComparedExactly) {
  // Must stay in the order of the enumerators, because the loop turns each index into a ModelKind
  // by a cast. The schema's enum list is compared with the same vector, so its order is fixed as
  // well.
  const std::vector<std::string> raw = {"meeting",  "sendMessage", "readMessages", "viewCalendar", "createEvent",
                                        "readMail", "deleteEvent", "remind",       "answer",       "draft",
                                        "openApp",  "github",      "other"};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto kind = static_cast<ModelKind>(i);
    EXPECT_EQ(rawValue(kind), raw[i]);
    EXPECT_EQ(modelKindFromRawValue(raw[i]), kind);
    EXPECT_EQ(decodeModelKind(JSONValue(raw[i])), kind);
  }
  EXPECT_EQ(textsOf(*modelKindSchema().member("enum")), raw);
  // No case folding, trimming or alternative spelling is applied; a near miss such as " other"
  // gives no kind instead of falling back to Other.
  for (const char* unknown : {"Other", "GitHub", "send_message", "", " other"}) {
    EXPECT_EQ(modelKindFromRawValue(unknown), std::nullopt) << unknown;
  }
}

TEST(AgentPlannerTest, DecodingAnUnknownKindNamesTheTextAndTheType) {
  // Uses try and catch because EXPECT_THROW checks the exception type but not its message. FAIL
  // covers the case where nothing is thrown.
  try {
    decodeModelKind(JSONValue("Other"));
    FAIL() << "decoded";
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "Cannot decode ModelKind from \"Other\"");
  }
  EXPECT_THROW(decodeModelKind(JSONValue(3)), DecodingError);
  // The whole reading fails with it.
  EXPECT_EQ(Understanding::fromGeneratedContent(with(sendHello(), "kind", "Other")), std::nullopt);
}

TEST(AgentPlannerTest, UnderstandingSchemaCarriesEachGuideTextInFieldOrder) {
  const JSONValue schema = Understanding::generationSchema();
  // Serves for both "x-order" and "required", so all six properties are mandatory. The order
  // matters beyond display, since decoding reports the first faulty property in this sequence.
  const std::vector<std::string> order = {"summary", "kind", "people", "group", "message", "topic"};
  EXPECT_EQ(textsOf(*schema.member("x-order")), order);
  EXPECT_EQ(textsOf(*schema.member("required")), order);
  EXPECT_EQ(*schema.member("title")->stringValue(), "Understanding");
  EXPECT_EQ(schema.member("description"), nullptr);
  EXPECT_EQ(schema.member("additionalProperties")->boolValue(), false);
  const JSONValue& properties = *schema.member("properties");
  struct Expected {
    const char* name;
    const char* type;
    const char* guide;
  };
  const Expected expected[] = {
      {"summary", "string",
       "利用者が何をしてほしいのかを、日本語の短い 1 文でまとめる。"
       "例: 「やまだくんに LINE で『おはよう』と送る」「やまだくんとの LINE の最近のやり取りを確認する」"},
      {"kind", "string",
       "何をするか。会議の参加先を知る・取得・コピー・ブラウザで開く、"
       "Google Meetを用意する、"
       "直前の会議への操作=meeting（予定の一覧やアプリ起動と区別する）、"
       "誰かにメッセージを送る=sendMessage、"
       "誰かとの LINE のトークを見る・確認する・その中から探す・遡る=readMessages、"
       "予定やスケジュールを見る=viewCalendar、"
       "カレンダーに予定を入れる・招待する=createEvent、"
       "カレンダーの予定を消す・キャンセルする=deleteEvent、"
       "メールを見る・探す=readMail、リマインダーに入れる=remind、"
       "質問に答える=answer、送る文章の下書きを書く=draft、"
       "アプリを起動する・開く・前に出す・切り替える=openApp、"
       "GitHub の PR・CI・デプロイの状況を見る=github、どれでもない=other"},
      {"people", "array",
       "相手の呼び名やグループ名。発話にある言葉をそのまま書き写す。発話に無い名前は書かない。"
       "いなければ空"},
      {"group", "boolean", "グループ宛てかどうか"},
      {"message", "string",
       "相手に送る本文。発話の言葉をそのまま書き写し、『って送って』などの指示の部分は含めない。"
       "送らないなら空"},
      {"topic", "string", "探す話題（〜の件、〜について）。発話の言葉をそのまま。無ければ空"},
  };
  // Together with the lookup by name in the loop, the equal count proves that the schema has these
  // properties and no others.
  ASSERT_EQ(properties.objectValue()->size(), std::size(expected));
  for (const auto& e : expected) {
    const JSONValue* p = properties.member(e.name);
    ASSERT_NE(p, nullptr) << e.name;
    EXPECT_EQ(*p->member("type")->stringValue(), e.type) << e.name;
    // Byte for byte: canonical equivalence would let a changed prompt pass.
    EXPECT_EQ(*p->member("description")->stringValue(), std::string(e.guide)) << e.name;
  }
  EXPECT_EQ(*properties.member("people")->member("items")->member("type")->stringValue(), "string");
  // The kind property must offer exactly the values of the shared kind schema, so a new enumerator
  // can't reach one and miss the other.
  EXPECT_EQ(*properties.member("kind")->member("enum"), *modelKindSchema().member("enum"));
}

TEST(AgentPlannerTest, UnderstandingReadsEveryPropertyByName) {
  const Understanding expected{
      "やまだくんに LINE で『おはよう』と送る", ModelKind::SendMessage, {"やまだくん"}, false, "おはよう", ""};
  EXPECT_EQ(Understanding::decode(sendHello()), expected);
  // Writing and reading back must lose nothing. The next check is stricter: the written content
  // equals the sample, so the empty topic and the false group are written out and not dropped.
  EXPECT_EQ(Understanding::decode(expected.generatedContent()), expected);
  EXPECT_EQ(expected.generatedContent(), sendHello());
  // Members the schema does not name are no part of the reading.
  EXPECT_EQ(Understanding::decode(with(sendHello(), "extra", 1)), expected);
}

TEST(AgentPlannerTest, UnderstandingFailsWholeOnAMissingOrMistypedProperty) {
  struct Case {
    JSONValue content;
    const char* message;
  };
  // Nothing is converted: the string "false" is not a boolean, and a lone string is not a list of
  // one. A null member is reported as missing, just like one that was removed. Where two
  // properties are wrong, the message tells which was read first: kind "Other" is named although
  // people is mistyped too.
  const Case cases[] = {
      {without(sendHello(), "summary"), "Missing property \"summary\" of Understanding"},
      {without(sendHello(), "topic"), "Missing property \"topic\" of Understanding"},
      // Properties are read in field order, so the first one wrong is the one named.
      {with(without(sendHello(), "summary"), "group", 1), "Missing property \"summary\" of Understanding"},
      {with(with(sendHello(), "kind", "Other"), "people", 1), "Cannot decode ModelKind from \"Other\""},
      {with(sendHello(), "message", nullptr), "Missing property \"message\" of Understanding"},
      {with(sendHello(), "group", "false"), "Property \"group\" of Understanding is not a boolean"},
      {with(sendHello(), "people", "やまだくん"), "Property \"people\" of Understanding is not an array of strings"},
      {with(sendHello(), "people", JSONValue::Array{1}),
       "Property \"people\" of Understanding is not an array of strings"},
      {with(sendHello(), "summary", 5), "Property \"summary\" of Understanding is not a string"},
      {JSONValue("sendMessage"), "Content of Understanding is not an object"},
  };
  for (const auto& c : cases) {
    try {
      Understanding::decode(c.content);
      // ADD_FAILURE records the problem and lets the loop go on, so one bad case doesn't hide the
      // rest; FAIL would leave the test here.
      ADD_FAILURE() << "decoded " << c.content.encoded();
    } catch (const DecodingError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(Understanding::fromGeneratedContent(c.content), std::nullopt) << c.message;
  }
}

TEST(AgentPlannerTest, PartialUnderstandingKeepsWhatHasArrived) {
  const Uuid id = *Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  // Leaves out people, group and topic and sends message as null. Both forms of absence must read
  // as an empty optional, where strict decoding would refuse the content.
  const JSONValue early = JSONValue::parse(R"({"summary": "やまだくんに", "kind": "sendMessage", "message": null})");
  const auto partial = Understanding::Partial::fromGeneratedContent(early, id);
  EXPECT_EQ(partial.id, id);
  EXPECT_EQ(partial.summary, "やまだくんに");
  EXPECT_EQ(partial.kind, ModelKind::SendMessage);
  EXPECT_EQ(partial.people, std::nullopt);
  EXPECT_EQ(partial.group, std::nullopt);
  EXPECT_EQ(partial.message, std::nullopt);
  EXPECT_EQ(partial.topic, std::nullopt);

  // Without an identifier of its own the content gets a new one each time.
  const auto first = Understanding::Partial::fromGeneratedContent(JSONValue(JSONValue::Object{}));
  const auto second = Understanding::Partial::fromGeneratedContent(JSONValue(JSONValue::Object{}));
  // A generated id must be neither the default Uuid nor the same for two equal contents, otherwise
  // separate partial readings could be taken for one.
  EXPECT_NE(first.id, Uuid());
  EXPECT_NE(first.id, second.id);

  // Leniency covers absence only. A member that has arrived with the wrong type or an unknown kind
  // still throws.
  EXPECT_THROW(Understanding::Partial::fromGeneratedContent(with(early, "group", "yes")), DecodingError);
  EXPECT_THROW(Understanding::Partial::fromGeneratedContent(with(early, "kind", "Other")), DecodingError);
}

TEST(AgentPlannerTest, AlternativesHoldUpToThreeReadingsAsToldInTheGuideOnly) {
  const JSONValue schema = Alternatives::generationSchema();
  const JSONValue& options = *schema.member("properties")->member("options");
  EXPECT_EQ(*options.member("description")->stringValue(),
            std::string("発話の読み方として考えられるもの。ありそうな順に最大 3 つ。互いに違う頼みにする"));
  EXPECT_EQ(*options.member("type")->stringValue(), "array");
  // The limit of three stands only in the guide text, so the schema doesn't enforce it and a
  // consumer can't conclude it from the schema.
  EXPECT_EQ(options.member("maxItems"), nullptr);
  EXPECT_EQ(*options.member("items"), Understanding::generationSchema());
  EXPECT_EQ(textsOf(*schema.member("x-order")), std::vector<std::string>{"options"});

  EXPECT_EQ(Alternatives::decode(JSONValue::parse(R"({"options": []})")), Alternatives{});
  // The two readings differ in kind alone, so the round trip has to keep both entries and their
  // order.
  const Alternatives two{
      {Understanding::decode(sendHello()), Understanding::decode(with(sendHello(), "kind", "draft"))}};
  EXPECT_EQ(Alternatives::decode(two.generatedContent()), two);
  // One unreadable option fails the whole answer.
  JSONValue::Array broken = {sendHello(), without(sendHello(), "kind")};
  EXPECT_EQ(Alternatives::fromGeneratedContent(JSONValue::Object{{"options", broken}}), std::nullopt);
  // A single reading in place of the array is refused; it isn't wrapped into a list of one.
  EXPECT_EQ(Alternatives::fromGeneratedContent(JSONValue::Object{{"options", sendHello()}}), std::nullopt);

  // Partial reading applies to the nested options too: an entry with nothing but a kind is kept,
  // and its summary stays empty.
  const auto partial = Alternatives::Partial::fromGeneratedContent(
      JSONValue::Object{{"options", JSONValue::Array{JSONValue::parse(R"({"kind": "remind"})")}}});
  ASSERT_TRUE(partial.options.has_value());
  ASSERT_EQ(partial.options->size(), 1u);
  EXPECT_EQ(partial.options->front().kind, ModelKind::Remind);
  EXPECT_EQ(partial.options->front().summary, std::nullopt);
}

TEST(AgentPlannerTest, AnswerIsBuiltThroughTheTypeErasedGenerable) {
  std::optional<Understanding> out;
  // Binds the type to out: build writes its result there and returns whether it worked, so out
  // must outlive type.
  const GenerableType type = GenerableType::of(out);
  EXPECT_EQ(type.name, "Understanding");
  EXPECT_EQ(type.schema, Understanding::generationSchema());
  EXPECT_TRUE(type.build(sendHello()));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->people, std::vector<std::string>{"やまだくん"});
  EXPECT_FALSE(type.build(without(sendHello(), "group")));
  // A failed build clears the reading left by the earlier success, so stale data can't pass for
  // the new answer.
  EXPECT_FALSE(out.has_value());
}

}  // namespace
}  // namespace koravo::AgentPlanner
