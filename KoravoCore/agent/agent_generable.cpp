/*
 * Builds the JSON schemas that describe an answer and reads answer content back into C++ values.
 * Schema helpers nest JSON objects, and objectSchema assembles them into a record. On the reading
 * side a property is first looked up by name, then passed to the reader for its type. A mismatch
 * surfaces as a DecodingError, which decodeOrNone in the header turns into an empty optional.
 */
#include "KoravoCore/agent/agent_generable.h"

#include <cmath>
#include <utility>

namespace koravo::AgentGenerable {
namespace {

// Encoding as JSON adds the quotes and escapes special characters, so odd generated text stays
// readable in an error message.
std::string quoted(std::string_view text) { return JSONValue(text).encoded(); }

// Being [[noreturn]] lets the readers below end with this call instead of a return value.
[[noreturn]] void mistyped(std::string_view type, std::string_view name, std::string_view expected) {
  throw DecodingError("Property \"" + std::string(name) + "\" of " + std::string(type) + " is not " +
                      std::string(expected));
}

}  // namespace

JSONValue stringType() { return object({{"type", "string"}}); }
JSONValue booleanType() { return object({{"type", "boolean"}}); }
JSONValue integerListType() { return listOf(object({{"type", "integer"}})); }
JSONValue stringListType() { return listOf(stringType()); }
JSONValue listOf(JSONValue element) { return object({{"type", "array"}, {"items", std::move(element)}}); }

JSONValue choiceType(const std::vector<std::string>& choices) {
  JSONValue::Array allowed;
  for (const auto& choice : choices) allowed.emplace_back(choice);
  return object({{"type", "string"}, {"enum", std::move(allowed)}});
}

// Takes the members by value so that keys and values can be moved out. When a key occurs twice,
// the last value wins.
JSONValue object(std::vector<std::pair<std::string, JSONValue>> members) {
  JSONValue::Object out;
  for (auto& [key, value] : members) out.insert_or_assign(std::move(key), std::move(value));
  return out;
}

JSONValue objectSchema(std::string_view name, const std::vector<Property>& properties) {
  JSONValue::Object described;
  JSONValue::Array order;
  for (const auto& p : properties) {
    // Works on a copy, so the description goes into this schema and not into the caller's
    // Property. The type must hold a JSON object, because the pointer is dereferenced directly.
    JSONValue::Object schema = *p.type.objectValue();
    if (p.description) schema.insert_or_assign("description", *p.description);
    described.insert_or_assign(p.name, std::move(schema));
    // Keeps the order of the list passed in, which the "properties" object does not carry. Names
    // should be distinct: a repeat would replace the earlier schema but appear twice here.
    order.emplace_back(p.name);
  }
  return object({{"type", "object"},
                 {"title", std::string(name)},
                 {"properties", std::move(described)},
                 {"required", order},
                 {"x-order", order},
                 {"additionalProperties", false}});
}

const JSONValue* optionalProperty(const JSONValue& content, std::string_view type, std::string_view name) {
  if (!content.objectValue()) throw DecodingError("Content of " + std::string(type) + " is not an object");
  const JSONValue* value = content.member(name);
  // An explicit null counts as absent, so property() reports it as missing and not as mistyped.
  return value && !value->isNull() ? value : nullptr;
}

const JSONValue& property(const JSONValue& content, std::string_view type, std::string_view name) {
  const JSONValue* value = optionalProperty(content, type, name);
  if (!value) throw DecodingError("Missing property \"" + std::string(name) + "\" of " + std::string(type));
  return *value;
}

std::string readString(const JSONValue& value, std::string_view type, std::string_view name) {
  if (const std::string* text = value.stringValue()) return *text;
  mistyped(type, name, "a string");
}

bool readBoolean(const JSONValue& value, std::string_view type, std::string_view name) {
  if (auto flag = value.boolValue()) return *flag;
  mistyped(type, name, "a boolean");
}

std::vector<std::int64_t> readIntegers(const JSONValue& value, std::string_view type, std::string_view name) {
  const JSONValue::Array* items = value.arrayValue();
  if (!items) mistyped(type, name, "an array of integers");
  // Doubles beyond ±2^63 do not convert; they are no integer of this list.
  constexpr double kLimit = 9.2233720368547758e18;
  std::vector<std::int64_t> out;
  for (const auto& item : *items) {
    const auto number = item.numberValue();
    // The limits differ because -2^63 fits in int64_t while 2^63 does not. 3.0 passes as 3 and 3.5
    // fails the trunc test; NaN fails it too, being unequal to itself, and infinities fail the
    // limits. These checks must precede the cast, which is undefined for values out of range.
    if (!number || std::trunc(*number) != *number || *number >= kLimit || *number < -kLimit) {
      mistyped(type, name, "an array of integers");
    }
    out.push_back(static_cast<std::int64_t>(*number));
  }
  return out;
}

std::vector<std::string> readStrings(const JSONValue& value, std::string_view type, std::string_view name) {
  const JSONValue::Array* items = value.arrayValue();
  if (!items) mistyped(type, name, "an array of strings");
  std::vector<std::string> out;
  for (const auto& item : *items) {
    const std::string* text = item.stringValue();
    // One element of the wrong type rejects the whole list; nothing is returned in part.
    if (!text) mistyped(type, name, "an array of strings");
    out.push_back(*text);
  }
  return out;
}

std::string readChoice(const JSONValue& value, std::string_view type, const std::vector<std::string>& choices) {
  const std::string* text = value.stringValue();
  // A value of another type is shown encoded as it is, while an unknown text is quoted at the end.
  if (!text) throw DecodingError("Cannot decode " + std::string(type) + " from " + value.encoded());
  for (const auto& choice : choices) {
    if (*text == choice) return choice;
  }
  throw DecodingError("Cannot decode " + std::string(type) + " from " + quoted(*text));
}

}  // namespace koravo::AgentGenerable
