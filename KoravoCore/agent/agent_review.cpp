/*
 * Requests and reads two answers of the model that each consist of one string, a tidied sentence
 * and a mail subject. Both types work alike: generationSchema gives the field with its Japanese
 * instructions, decode requires it, Partial takes it if it is present, and generatedContent writes
 * it out again. The property name "text" has to stay the same in all of these.
 */
#include "KoravoCore/agent/agent_review.h"

namespace koravo::AgentReview {

using namespace AgentGenerable;

JSONValue Cleaned::generationSchema() {
  return objectSchema("Cleaned",
                      {{"text", "整えた文。切れ端を取り除くだけで、言葉を足したり言い換えたりしない", stringType()}});
}

Cleaned Cleaned::decode(const JSONValue& content) {
  return {readString(property(content, "Cleaned", "text"), "Cleaned", "text")};
}

std::optional<Cleaned> Cleaned::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Cleaned>(content);
}

JSONValue Cleaned::generatedContent() const { return object({{"text", text}}); }

Cleaned::Partial Cleaned::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  if (const JSONValue* v = optionalProperty(content, "Cleaned", "text")) out.text = readString(*v, "Cleaned", "text");
  return out;
}

JSONValue Subject::generationSchema() {
  // The limit of 20 characters and the ban on greetings are only asked for in this wording; decode
  // does not measure or trim the subject.
  return objectSchema("Subject",
                      {{"text", "メールの件名。本文の言葉を使い、20 字以内。挨拶や「件名:」は付けない", stringType()}});
}

Subject Subject::decode(const JSONValue& content) {
  return {readString(property(content, "Subject", "text"), "Subject", "text")};
}

std::optional<Subject> Subject::fromGeneratedContent(const JSONValue& content) {
  return decodeOrNone<Subject>(content);
}

JSONValue Subject::generatedContent() const { return object({{"text", text}}); }

Subject::Partial Subject::Partial::fromGeneratedContent(const JSONValue& content, std::optional<Uuid> contentID) {
  Partial out;
  out.id = generationID(contentID);
  if (const JSONValue* v = optionalProperty(content, "Subject", "text")) out.text = readString(*v, "Subject", "text");
  return out;
}

}  // namespace koravo::AgentReview
