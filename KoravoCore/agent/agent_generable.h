// What every answer schema of the agent is built from: a record's JSON schema with its properties in
// order (each with its guide text and, for a fixed choice, the allowed texts), and the reading of generated
// content by property name, failing with a decoding error that names what did not fit.
#pragma once

#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/support/uuid.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::AgentGenerable {

// Generated content that does not fit a schema.
class DecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Property {
  std::string name;
  std::optional<std::string> description;  // the guide text
  JSONValue type;                          // a JSON schema without description
};

JSONValue stringType();
JSONValue booleanType();
JSONValue integerListType();
JSONValue stringListType();
JSONValue listOf(JSONValue element);
// A text that must be one of `choices`, in this order.
JSONValue choiceType(const std::vector<std::string>& choices);

// An object schema titled `name` with the properties in order ("x-order"), all required, no others.
JSONValue objectSchema(std::string_view name, const std::vector<Property>& properties);
// An object of the given members (keys are written in sorted order; the schema keeps the field order).
JSONValue object(std::vector<std::pair<std::string, JSONValue>> members);

// A present property of the record `type`; throws DecodingError when the content is no object or lacks it.
const JSONValue& property(const JSONValue& content, std::string_view type, std::string_view name);
// The property when present; throws DecodingError only when the content is no object.
const JSONValue* optionalProperty(const JSONValue& content, std::string_view type, std::string_view name);

// The value as the named kind; throws DecodingError naming the record and the property.
std::string readString(const JSONValue& value, std::string_view type, std::string_view name);
bool readBoolean(const JSONValue& value, std::string_view type, std::string_view name);
std::vector<std::int64_t> readIntegers(const JSONValue& value, std::string_view type, std::string_view name);
std::vector<std::string> readStrings(const JSONValue& value, std::string_view type, std::string_view name);
// One of `choices` compared exactly; throws DecodingError naming the text and `type`.
std::string readChoice(const JSONValue& value, std::string_view type, const std::vector<std::string>& choices);

// Record::decode, with none for content that does not fit.
template <typename Record>
std::optional<Record> decodeOrNone(const JSONValue& content) {
  try {
    return Record::decode(content);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// The identifier of a partly generated answer: the content's own, else a new one.
inline Uuid generationID(std::optional<Uuid> contentID) { return contentID ? *contentID : Uuid::random(); }

}  // namespace koravo::AgentGenerable
