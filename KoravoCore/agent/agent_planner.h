// The on-device model's first reading of an utterance: the kind of request, who it is for, what is to be
// sent, the topic; and up to three different readings of one utterance. The guide texts are the prompt.
#pragma once

#include "KoravoCore/agent/agent_generable.h"
#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/support/uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::AgentPlanner {

enum class ModelKind {
  Meeting,
  SendMessage,
  ReadMessages,
  ViewCalendar,
  CreateEvent,
  ReadMail,
  DeleteEvent,
  Remind,
  Answer,
  Draft,
  OpenApp,
  GitHub,
  Other,
};

// The case names ("sendMessage", "github", …), compared exactly.
std::string_view rawValue(ModelKind kind);
std::optional<ModelKind> modelKindFromRawValue(std::string_view raw);
// A choice among the raw values, in case order.
JSONValue modelKindSchema();
// Throws AgentGenerable::DecodingError naming the text and ModelKind.
ModelKind decodeModelKind(const JSONValue& content);

struct Understanding {
  std::string summary;
  ModelKind kind = ModelKind::Other;
  std::vector<std::string> people;
  bool group = false;
  std::string message;
  std::string topic;

  bool operator==(const Understanding&) const = default;

  // While the model streams: what has arrived so far.
  struct Partial {
    Uuid id;
    std::optional<std::string> summary;
    std::optional<ModelKind> kind;
    std::optional<std::vector<std::string>> people;
    std::optional<bool> group;
    std::optional<std::string> message;
    std::optional<std::string> topic;

    // Absent properties stay absent; a present one of the wrong type throws AgentGenerable::DecodingError.
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Understanding"; }
  static JSONValue generationSchema();
  // Throws AgentGenerable::DecodingError for a missing or ill-typed property.
  static Understanding decode(const JSONValue& content);
  static std::optional<Understanding> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

struct Alternatives {
  std::vector<Understanding> options;

  bool operator==(const Alternatives&) const = default;

  struct Partial {
    Uuid id;
    std::optional<std::vector<Understanding::Partial>> options;
    static Partial fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID = std::nullopt);
  };

  static std::string generableName() { return "Alternatives"; }
  static JSONValue generationSchema();
  static Alternatives decode(const JSONValue& content);
  static std::optional<Alternatives> fromGeneratedContent(const JSONValue& content);
  JSONValue generatedContent() const;
};

}  // namespace koravo::AgentPlanner
