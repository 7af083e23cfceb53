// The on-device model's answers about listed items: which of the numbered items the user means, and
// whether the user's words refer to one given candidate.
#pragma once

#include "KoravoCore/agent/agent_generable.h"
#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/support/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravo::AgentPicker {

struct Picked {
  std::vector<std::int64_t> numbers;  // in the order they match; empty when none does
  bool operator==(const Picked&) const = default;

  struct Partial {
    Uuid id;
    std::optional<std::vector<std::int64_t>> numbers;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Picked"; }
  static JSONValue generationSchema();
  // Throws AgentGenerable::DecodingError for a missing or ill-typed property.
  static Picked decode(const JSONValue& content);
  static std::optional<Picked> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

struct Verdict {
  bool matches = false;
  bool operator==(const Verdict&) const = default;

  struct Partial {
    Uuid id;
    std::optional<bool> matches;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Verdict"; }
  static JSONValue generationSchema();
  static Verdict decode(const JSONValue& content);
  static std::optional<Verdict> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

}  // namespace koravo::AgentPicker
