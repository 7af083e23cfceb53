// Rewrites a JSON schema before it is sent: drops the member titles and ordering hints that some
// services refuse, never a property's own name.
#pragma once

#include "KoravoCore/llm/json_value.h"

namespace koravo {

class JSONSchemaCleanup {
 public:
  JSONSchemaCleanup() = delete;

  // At every depth: "x-order" is dropped, a string "title" is dropped; the names inside "properties"
  // are kept whatever they are.
  static JSONValue cleaned(const JSONValue& value);
};

}  // namespace koravo
