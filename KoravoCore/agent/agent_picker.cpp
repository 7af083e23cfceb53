/*
 * Describes and reads two kinds of model answer: a list of item numbers and a yes-or-no verdict.
 * Each has a schema for the request, a strict decode that throws, a variant returning none
 * instead, and a Partial for content still being generated. The property name in a schema must
 * match the one its readers and generatedContent use.
 */
#include "KoravoCore/agent/agent_picker.h"

#include <utility>

namespace koravo::AgentPicker {

using namespace AgentGenerable;

JSONValue Picked::generationSchema() {
  return objectSchema(
      "Picked", {{"numbers", "利用者が指しているものの番号。当てはまるものが無ければ空。複数当てはまれば当てはまる順に",
                  integerListType()}});
}

// {"numbers": [2, 1]} gives 2, 1 in that order, and an empty array is a valid answer; a missing
// property throws.
Picked Picked::decode(const JSONValue& content) {
  return {readIntegers(property(content, "Picked", "numbers"), "Picked", "numbers")};
}

std::optional<Picked> Picked::fromGeneratedContent(const JSONValue& content) { return decodeOrNone<Picked>(content); }

JSONValue Picked::generatedContent() const {
  JSONValue::Array items;
  for (auto n : numbers) items.emplace_back(n);
  return object({{"numbers", std::move(items)}});
}

Picked::Partial Picked::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  // A property not generated yet leaves numbers unset, which differs from an empty list. Content
  // that is no object, or a present value of the wrong type, still throws.
  if (const JSONValue* v = optionalProperty(content, "Picked", "numbers")) {
    out.numbers = readIntegers(*v, "Picked", "numbers");
  }
  return out;
}

JSONValue Verdict::generationSchema() {
  return objectSchema(
      "Verdict",
      {{"matches", "利用者の言葉がこの候補のことを言っていれば true。名前や内容が別のものなら false", booleanType()}});
}

Verdict Verdict::decode(const JSONValue& content) {
  return {readBoolean(property(content, "Verdict", "matches"), "Verdict", "matches")};
}

std::optional<Verdict> Verdict::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Verdict>(content);
}

JSONValue Verdict::generatedContent() const { return object({{"matches", matches}}); }

Verdict::Partial Verdict::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  // Unset means undecided so far, distinct from a generated false.
  if (const JSONValue* v = optionalProperty(content, "Verdict", "matches")) {
    out.matches = readBoolean(*v, "Verdict", "matches");
  }
  return out;
}

}  // namespace koravo::AgentPicker
