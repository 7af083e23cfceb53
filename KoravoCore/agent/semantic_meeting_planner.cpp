/*
 * Describes four small answers to a language model as schemas and reads the generated JSON back
 * into structs. Each type follows the same path: its schema names one property, `decode` reads
 * that property strictly, `fromGeneratedContent` wraps `decode` in an optional, and
 * `generatedContent` writes the value back under the same name. The nested Partial types read
 * content in which the property may still be absent. The property name is repeated as a literal in
 * all of these places, so a rename has to reach each of them.
 */
#include "KoravoCore/agent/semantic_meeting_planner.h"

namespace koravo::SemanticMeetingPlanner {

using namespace AgentGenerable;

// Built once on first use, so the returned reference stays valid. The schema, `decode` and the
// partial reader share this list, so an edit here changes what is offered and what is accepted
// together. The Japanese text itself is the stored value.
const std::vector<std::string>& Reference::choices() {
  static const std::vector<std::string> kChoices = {"次の予定",           "開催中",    "直前に扱った会議", "日時を指定",
                                                    "予定名や人物を指定", "対象が不明"};
  return kChoices;
}

JSONValue Reference::generationSchema() {
  return objectSchema("Reference", {{"value", std::nullopt, choiceType(choices())}});
}

// The accepted text is kept as it is, so `value` holds one of the choices after a successful
// decode.
Reference Reference::decode(const JSONValue& content) {
  return {readChoice(property(content, "Reference", "value"), "Reference", choices())};
}

std::optional<Reference> Reference::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Reference>(content);
}

JSONValue Reference::generatedContent() const { return object({{"value", value}}); }

Reference::Partial Reference::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  // An absent property leaves `value` empty instead of failing. One that is present is checked
  // against the full list, just as in `decode`.
  if (const JSONValue* v = optionalProperty(content, "Reference", "value")) {
    out.value = readChoice(*v, "Reference", choices());
  }
  return out;
}

JSONValue Name::generationSchema() {
  // The Japanese description is part of the schema, not a note for maintainers. It asks for the
  // event name without dates, people, meeting services or command words, and for an empty string
  // when there is none.
  return objectSchema(
      "Name", {{"title", "発話に含まれる予定の名前。日時や人名、会議サービス、操作の言葉を除く。無ければ空の文字列。",
                stringType()}});
}

// An utterance without an event name should arrive as an empty title; the property itself is still
// required.
Name Name::decode(const JSONValue& content) {
  return {readString(property(content, "Name", "title"), "Name", "title")};
}

std::optional<Name> Name::fromGeneratedContent(const JSONValue& content) { return decodeOrNone<Name>(content); }

JSONValue Name::generatedContent() const { return object({{"title", title}}); }

Name::Partial Name::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  // Unlike the choice types, the title is free text, so there is no list to hold it against.
  if (const JSONValue* v = optionalProperty(content, "Name", "title")) out.title = readString(*v, "Name", "title");
  return out;
}

JSONValue Retrieval::generationSchema() {
  // The description limits true to requests for the link or address of an existing event; merely
  // wanting to hold a meeting should give false.
  return objectSchema("Retrieval", {{"wantsAddress",
                                     "既存の予定に参加するためのリンク・URL・接続先を知りたい依頼である。"
                                     "単に会議をしたいだけならfalse。",
                                     booleanType()}});
}

Retrieval Retrieval::decode(const JSONValue& content) {
  return {readBoolean(property(content, "Retrieval", "wantsAddress"), "Retrieval", "wantsAddress")};
}

std::optional<Retrieval> Retrieval::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Retrieval>(content);
}

JSONValue Retrieval::generatedContent() const { return object({{"wantsAddress", wantsAddress}}); }

Retrieval::Partial Retrieval::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  // Keeps "not answered yet" (empty) apart from an answer of false.
  if (const JSONValue* v = optionalProperty(content, "Retrieval", "wantsAddress")) {
    out.wantsAddress = readBoolean(*v, "Retrieval", "wantsAddress");
  }
  return out;
}

// As with the reference choices, one list serves the schema and both readers.
const std::vector<std::string>& Afterwards::choices() {
  static const std::vector<std::string> kChoices = {"表示する", "コピーする", "ブラウザで開く"};
  return kChoices;
}

JSONValue Afterwards::generationSchema() {
  return objectSchema("Afterwards", {{"operation", std::nullopt, choiceType(choices())}});
}

Afterwards Afterwards::decode(const JSONValue& content) {
  return {readChoice(property(content, "Afterwards", "operation"), "Afterwards", choices())};
}

std::optional<Afterwards> Afterwards::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Afterwards>(content);
}

JSONValue Afterwards::generatedContent() const { return object({{"operation", operation}}); }

Afterwards::Partial Afterwards::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  // Without the property only the id is set, and `operation` stays empty.
  if (const JSONValue* v = optionalProperty(content, "Afterwards", "operation")) {
    out.operation = readChoice(*v, "Afterwards", choices());
  }
  return out;
}

}  // namespace koravo::SemanticMeetingPlanner
