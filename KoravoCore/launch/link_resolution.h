// Which saved link a spoken phrase names, and which installed application: the cheap, pure steps of voice
// launch (entity filter, name matching, readings, a bounded edit distance) and the questions and answer
// checks of the language-model step. The model call itself and its time limit belong to the application.
#pragma once

#include "KoravoCore/links/app_launcher.h"
#include "KoravoCore/links/entity_link_query.h"
#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/links/launch_matching_index.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/llm/json_value.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koravo::VoiceLaunchController {

using Link = LinkStore::Link;
using LaunchMatching::Result;

// The reading key of the Japanese tokenizer; tests may pass their own.
const LaunchMatching::RomajiKey& defaultRomajiKey();

std::string linkID(const Link& link);

// Matches the phrase over the links' names and aliases; the launch command is not removed.
Result linkMatch(std::string_view text, const std::vector<Link>& links,
                 const LaunchMatching::RomajiKey& romajiKey = defaultRomajiKey());

// The links whose name or an alias reads like the text, in list order; none when the text has no reading.
std::vector<Link> readingMatches(std::string_view text, const std::vector<Link>& links,
                                 const LaunchMatching::RomajiKey& romajiKey = defaultRomajiKey());

// The link under its entity names for the kind (a direct-message link "田中さんのDM" becomes "田中").
Link entityLink(const Link& link, EntityLinkQuery::Kind kind);

// For a Slack direct-message or GitHub repository request: the entity as the new text and only the links
// of that kind. A saved link whose own name is the whole phrase wins unless it is itself of that kind.
std::pair<std::string, std::vector<Link>> entityFilter(std::string_view text, const std::vector<Link>& links,
                                                       const LaunchMatching::RomajiKey& romajiKey = defaultRomajiKey());

// Two keys are close when equal and not empty, or when both have at least 4 characters and differ by at
// most a third of the shorter one.
bool close(std::string_view a, std::string_view b);
// close(key, ·), with what the key's side needs made once for comparing it against many.
class CloseTo {
 public:
  explicit CloseTo(std::string_view key);
  bool operator()(std::string_view other) const;

 private:
  std::string key_;
  std::optional<std::u32string> characters_;
};

// Everything link resolution decides without a model.
struct LocalResolution {
  std::optional<Result> decided;   // settled by the entity, exact or reading steps, or no links at all
  std::string text;                // the text after the entity filter
  std::vector<std::string> fallback;  // the ids offered when the model does not settle it
  bool fallbackOnly = false;       // several links share the phrase's key, or no fuzzy candidate: no model
  std::vector<Link> fuzzy;         // the links listed to the model, in store order
};

// The same, with the keys and readings of `links` taken from their prepared index (made from them in
// their order) instead of made again for every link; an entity request, which first filters the links,
// makes them.
LocalResolution resolveLocally(std::string_view text, const std::vector<Link>& links,
                               const LaunchMatching::Index& index);
LocalResolution resolveLocally(std::string_view text, const std::vector<Link>& links,
                               const LaunchMatching::RomajiKey& romajiKey = defaultRomajiKey());

// During plain dictation: only an exact name or alias, or an entity that names one link of its kind, is
// exact; several links reading like the entity are candidates.
Result matchLinks(std::string_view text, const std::vector<Link>& links,
                  const LaunchMatching::RomajiKey& romajiKey = defaultRomajiKey());
// The same, taking the keys and readings of `links` from their prepared index (made from them in their
// order); an entity request, which first filters the links, makes them.
Result matchLinks(std::string_view text, const std::vector<Link>& links, const LaunchMatching::Index& index);

// The launch command removed, then names, desktop-entry file names and spoken aliases matched.
Result matchApps(std::string_view text, const std::vector<AppLauncher::App>& apps,
                 const LaunchMatching::RomajiKey& romajiKey = defaultRomajiKey());

// The model step.

// The text as a JSON string literal, quotes included; empty when it cannot be encoded.
std::string jsonString(std::string_view text);

// The fuzzy links numbered from 1 as a compact JSON array; nothing when a name is not valid UTF-8.
std::optional<std::string> linkOptionsJSON(const std::vector<Link>& options);

std::string selectionInstructions();
std::string selectionPrompt(std::string_view optionsJSON, std::string_view text);
// {"numbers": [integer]}
const nlohmann::json& selectionSchema();
// The numbers of an answer that follows selectionSchema; throws std::invalid_argument otherwise.
std::vector<long long> decodeSelection(const nlohmann::json& answer);

// Duplicates removed, sorted; empty when any number is outside 1…optionCount.
std::vector<long long> checkedSelection(std::vector<long long> numbers, std::size_t optionCount);

std::string verificationInstructions();
// Nothing when the option cannot be encoded.
std::optional<std::string> verificationPrompt(std::string_view text, const Link& option, long long number);
// {"matches": boolean}
const nlohmann::json& verdictSchema();
bool decodeVerdict(const nlohmann::json& answer);

// The structured answers the model gives: the options the speech names, and whether one option is meant.
struct LinkSelection {
  std::vector<long long> numbers;
  static std::string generableName() { return "LinkSelection"; }
  static JSONValue generationSchema();
  static std::optional<LinkSelection> fromGeneratedContent(const JSONValue& content);
};

struct LinkVerdict {
  bool matches = false;
  static std::string generableName() { return "LinkVerdict"; }
  static JSONValue generationSchema();
  static std::optional<LinkVerdict> fromGeneratedContent(const JSONValue& content);
};

// What the verified numbers mean: one is exact, several are candidates in ascending order, none falls back.
Result outcome(const std::vector<long long>& numbers, const LocalResolution& local);

}  // namespace koravo::VoiceLaunchController
