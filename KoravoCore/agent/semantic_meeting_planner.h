// The on-device model's answers about a meeting utterance: which meeting it refers to, the event name in it,
// whether the joining address of an existing event is wanted, and what to do with that address.
#pragma once

#include "KoravoCore/agent/agent_generable.h"
#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/support/uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace koravo::SemanticMeetingPlanner {

struct Reference {
  std::string value;  // one of `choices()`
  bool operator==(const Reference&) const = default;

  // 「次の予定」「開催中」… in the order offered to the model.
  static const std::vector<std::string>& choices();

  struct Partial {
    Uuid id;
    std::optional<std::string> value;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Reference"; }
  static JSONValue generationSchema();
  // Throws AgentGenerable::DecodingError for a missing property or a text outside the choices.
  static Reference decode(const JSONValue& content);
  static std::optional<Reference> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

struct Name {
  std::string title;  // empty when the utterance names no event
  bool operator==(const Name&) const = default;

  struct Partial {
    Uuid id;
    std::optional<std::string> title;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Name"; }
  static JSONValue generationSchema();
  static Name decode(const JSONValue& content);
  static std::optional<Name> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

struct Retrieval {
  bool wantsAddress = false;
  bool operator==(const Retrieval&) const = default;

  struct Partial {
    Uuid id;
    std::optional<bool> wantsAddress;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Retrieval"; }
  static JSONValue generationSchema();
  static Retrieval decode(const JSONValue& content);
  static std::optional<Retrieval> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

struct Afterwards {
  std::string operation;  // one of `choices()`
  bool operator==(const Afterwards&) const = default;

  // 「表示する」「コピーする」「ブラウザで開く」
  static const std::vector<std::string>& choices();

  struct Partial {
    Uuid id;
    std::optional<std::string> operation;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Afterwards"; }
  static JSONValue generationSchema();
  // Throws AgentGenerable::DecodingError for a missing property or a text outside the choices.
  static Afterwards decode(const JSONValue& content);
  static std::optional<Afterwards> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

}  // namespace koravo::SemanticMeetingPlanner
