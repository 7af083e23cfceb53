/*
 * Describes to the model the fields it must generate for one reading of a request, or for a list
 * of readings, and turns the JSON that comes back into C++ values. generationSchema pairs each
 * field name with a Japanese guide text; decode reads the same names strictly,
 * Partial::fromGeneratedContent reads whichever have arrived, and generatedContent writes them out
 * again. The field names are repeated as literals in these four methods, so a rename has to reach
 * each of them. Alternatives hands each element of its list to the matching Understanding method.
 */
#include "KoravoCore/agent/agent_planner.h"

#include <array>
#include <utility>

namespace koravo::AgentPlanner {
namespace {

using namespace AgentGenerable;

// Indexed by the numeric value of ModelKind, so the order must follow the enumerators: SendMessage
// is 1 and entry 1 is "sendMessage". A new kind needs an entry at the same position and a larger
// array size.
constexpr std::array<std::string_view, 13> kModelKindRaw = {
    "meeting", "sendMessage", "readMessages", "viewCalendar", "createEvent", "readMail", "deleteEvent",
    "remind",  "answer",      "draft",        "openApp",      "github",      "other",
};

// Both the schema and the decoder take this list, so what is offered to the model and what is
// accepted from it cannot drift apart.
const std::vector<std::string>& modelKindChoices() {
  static const std::vector<std::string> kChoices(kModelKindRaw.begin(), kModelKindRaw.end());
  return kChoices;
}

constexpr const char* kSummaryGuide =
    "利用者が何をしてほしいのかを、日本語の短い 1 文でまとめる。"
    "例: 「やまだくんに LINE で『おはよう』と送る」「やまだくんとの LINE の最近のやり取りを確認する」";

// Pairs wordings of a request with the raw value to answer. The names after = have to be spelled
// as in kModelKindRaw, since the answer is compared exactly.
constexpr const char* kKindGuide =
    "何をするか。会議の参加先を知る・取得・コピー・ブラウザで開く、Google Meetを用意する、"
    "直前の会議への操作=meeting（予定の一覧やアプリ起動と区別する）、"
    "誰かにメッセージを送る=sendMessage、"
    "誰かとの LINE のトークを見る・確認する・その中から探す・遡る=readMessages、"
    "予定やスケジュールを見る=viewCalendar、"
    "カレンダーに予定を入れる・招待する=createEvent、"
    "カレンダーの予定を消す・キャンセルする=deleteEvent、"
    "メールを見る・探す=readMail、リマインダーに入れる=remind、"
    "質問に答える=answer、送る文章の下書きを書く=draft、"
    "アプリを起動する・開く・前に出す・切り替える=openApp、"
    "GitHub の PR・CI・デプロイの状況を見る=github、どれでもない=other";

// Asks for names copied from the utterance and an empty list when there are none. Empty is an
// agreed answer because decode needs the property to be present.
constexpr const char* kPeopleGuide =
    "相手の呼び名やグループ名。発話にある言葉をそのまま書き写す。発話に無い名前は書かない。いなければ空";

constexpr const char* kGroupGuide = "グループ宛てかどうか";

constexpr const char* kMessageGuide =
    "相手に送る本文。発話の言葉をそのまま書き写し、『って送って』などの指示の部分は含めない。"
    "送らないなら空";

constexpr const char* kTopicGuide = "探す話題（〜の件、〜について）。発話の言葉をそのまま。無ければ空";

// The limit of three and the order, likeliest first, are asked for only in this wording; decode
// keeps however many items arrive, in their order.
constexpr const char* kOptionsGuide = "発話の読み方として考えられるもの。ありそうな順に最大 3 つ。互いに違う頼みにする";

constexpr std::string_view kUnderstanding = "Understanding";

JSONValue stringsContent(const std::vector<std::string>& texts) {
  JSONValue::Array out;
  for (const auto& text : texts) out.emplace_back(text);
  return out;
}

}  // namespace

// at() throws std::out_of_range for a value outside the table instead of reading past its end.
std::string_view rawValue(ModelKind kind) { return kModelKindRaw.at(static_cast<std::size_t>(kind)); }

std::optional<ModelKind> modelKindFromRawValue(std::string_view raw) {
  // The position found is the enumerator's value: "github" stands at index 11, which is
  // ModelKind::GitHub.
  for (std::size_t i = 0; i < kModelKindRaw.size(); ++i) {
    if (kModelKindRaw[i] == raw) return static_cast<ModelKind>(i);
  }
  return std::nullopt;
}

JSONValue modelKindSchema() { return choiceType(modelKindChoices()); }

ModelKind decodeModelKind(const JSONValue& content) {
  // The dereference relies on readChoice returning one of the choices it was given; those come
  // from kModelKindRaw, so the lookup finds each of them.
  return *modelKindFromRawValue(readChoice(content, "ModelKind", modelKindChoices()));
}

JSONValue Understanding::generationSchema() {
  return objectSchema(kUnderstanding, {
                                          {"summary", kSummaryGuide, stringType()},
                                          {"kind", kKindGuide, modelKindSchema()},
                                          {"people", kPeopleGuide, stringListType()},
                                          {"group", kGroupGuide, booleanType()},
                                          {"message", kMessageGuide, stringType()},
                                          {"topic", kTopicGuide, stringType()},
                                      });
}

// The first property that fails to read throws, so a caller gets a complete value or none.
Understanding Understanding::decode(const JSONValue& content) {
  Understanding out;
  out.summary = readString(property(content, kUnderstanding, "summary"), kUnderstanding, "summary");
  out.kind = decodeModelKind(property(content, kUnderstanding, "kind"));
  out.people = readStrings(property(content, kUnderstanding, "people"), kUnderstanding, "people");
  out.group = readBoolean(property(content, kUnderstanding, "group"), kUnderstanding, "group");
  out.message = readString(property(content, kUnderstanding, "message"), kUnderstanding, "message");
  out.topic = readString(property(content, kUnderstanding, "topic"), kUnderstanding, "topic");
  return out;
}

std::optional<Understanding> Understanding::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Understanding>(content);
}

// The counterpart of decode: kind goes out as its raw name, the form decodeModelKind reads.
JSONValue Understanding::generatedContent() const {
  return object({{"summary", summary},
                 {"kind", rawValue(kind)},
                 {"people", stringsContent(people)},
                 {"group", group},
                 {"message", message},
                 {"topic", topic}});
}

Understanding::Partial Understanding::Partial::fromGeneratedContent(const JSONValue& content,
                                                                    std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  // Each field is tested on its own, so content holding only summary and kind leaves the other
  // four disengaged. A field that is present goes through the same reader as in decode.
  if (auto* v = optionalProperty(content, kUnderstanding, "summary")) {
    out.summary = readString(*v, kUnderstanding, "summary");
  }
  if (auto* v = optionalProperty(content, kUnderstanding, "kind")) out.kind = decodeModelKind(*v);
  if (auto* v = optionalProperty(content, kUnderstanding, "people")) {
    out.people = readStrings(*v, kUnderstanding, "people");
  }
  if (auto* v = optionalProperty(content, kUnderstanding, "group")) {
    out.group = readBoolean(*v, kUnderstanding, "group");
  }
  if (auto* v = optionalProperty(content, kUnderstanding, "message")) {
    out.message = readString(*v, kUnderstanding, "message");
  }
  if (auto* v = optionalProperty(content, kUnderstanding, "topic")) out.topic = readString(*v, kUnderstanding, "topic");
  return out;
}

namespace {

constexpr std::string_view kAlternatives = "Alternatives";

// Shared by the complete and the partial reading, so both reject a non-array with the same
// message. The reference points into value, which has to outlive it.
const JSONValue::Array& optionsArray(const JSONValue& value) {
  if (const JSONValue::Array* items = value.arrayValue()) return *items;
  throw DecodingError("Property \"options\" of Alternatives is not an array");
}

}  // namespace

JSONValue Alternatives::generationSchema() {
  return objectSchema(kAlternatives, {{"options", kOptionsGuide, listOf(Understanding::generationSchema())}});
}

Alternatives Alternatives::decode(const JSONValue& content) {
  Alternatives out;
  // One element that fails to decode throws out of the loop and discards the whole list; an empty
  // array gives an Alternatives without options.
  for (const auto& item : optionsArray(property(content, kAlternatives, "options"))) {
    out.options.push_back(Understanding::decode(item));
  }
  return out;
}

std::optional<Alternatives> Alternatives::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Alternatives>(content);
}

JSONValue Alternatives::generatedContent() const {
  JSONValue::Array items;
  for (const auto& option : options) items.push_back(option.generatedContent());
  return object({{"options", std::move(items)}});
}

Alternatives::Partial Alternatives::Partial::fromGeneratedContent(const JSONValue& content,
                                                                  std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  if (auto* v = optionalProperty(content, kAlternatives, "options")) {
    // Engaged before the loop, so an array that has arrived but is still empty differs from a
    // property that has not arrived.
    out.options.emplace();
    for (const auto& item : optionsArray(*v)) {
      // contentID belongs to the list as a whole; the elements are read without one.
      out.options->push_back(Understanding::Partial::fromGeneratedContent(item));
    }
  }
  return out;
}

}  // namespace koravo::AgentPlanner
