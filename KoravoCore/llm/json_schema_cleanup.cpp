/*
 * Copies a schema recursively, leaving out hints on the way; the input is not changed.
 */
#include "KoravoCore/llm/json_schema_cleanup.h"

namespace koravo {

JSONValue JSONSchemaCleanup::cleaned(const JSONValue& value) {
  if (const auto* array = value.arrayValue()) {
    JSONValue::Array out;
    out.reserve(array->size());
    for (const auto& element : *array) out.push_back(cleaned(element));
    return out;
  }
  const auto* object = value.objectValue();
  if (!object) return value;
  JSONValue::Object out;
  for (const auto& [key, member] : *object) {
    if (key == "x-order") continue;
    if (key == "title" && member.stringValue()) continue;
    // The keys in here are property names, not schema keywords, so a property called "title" or
    // "x-order" has to survive. Only the schema behind each name is cleaned.
    if (key == "properties" && member.objectValue()) {
      JSONValue::Object properties;
      for (const auto& [name, property] : *member.objectValue()) properties.emplace(name, cleaned(property));
      out.emplace(key, std::move(properties));
      continue;
    }
    out.emplace(key, cleaned(member));
  }
  return out;
}

}  // namespace koravo
