// The on-device model's answers when tidying text: a cleaned sentence, and a mail subject for a body.
#pragma once

#include "KoravoCore/agent/agent_generable.h"
#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/support/uuid.h"

#include <optional>
#include <string>

namespace koravo::AgentReview {

struct Cleaned {
  std::string text;
  bool operator==(const Cleaned&) const = default;

  struct Partial {
    Uuid id;
    std::optional<std::string> text;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Cleaned"; }
  static JSONValue generationSchema();
  // Throws AgentGenerable::DecodingError for a missing or ill-typed property.
  static Cleaned decode(const JSONValue& content);
  static std::optional<Cleaned> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

struct Subject {
  std::string text;
  bool operator==(const Subject&) const = default;

  struct Partial {
    Uuid id;
    std::optional<std::string> text;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Subject"; }
  static JSONValue generationSchema();
  static Subject decode(const JSONValue& content);
  static std::optional<Subject> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

}  // namespace koravo::AgentReview
