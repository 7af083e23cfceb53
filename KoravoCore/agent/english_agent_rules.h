// The fixed rules that read an English request to the agent: the text normalisation all rule families
// share, the open-an-app rule, the spoken yes/no of a decision card, and the text helpers of the rules.
#pragma once

#include "KoravoCore/agent/english_agent_request.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::EnglishAgentRules {

inline constexpr std::string_view missingTimeMessage = "予定の時刻が分かりませんでした（終日の予定は作りません）";
inline constexpr std::string_view unsupportedMessage =
    "英語ではまだ対応していません（メッセージ・メールの送信とリマインダーは日本語で頼んでください）";

// Ends trimmed, openers (‘please’, ‘can you’, ‘let's’ …) and polite tails removed; case unchanged. A reply
// instruction (`forReply`) keeps a final ‘thanks’ or ‘now’ and loses ‘please’ only after a comma.
std::string normalize(std::string_view text, bool forReply);

// True for yes, false for no, nothing for anything else.
std::optional<bool> confirmation(std::string_view utterance);

// An OpenApp or OpenShown request, or nothing.
std::optional<EnglishAgentRequest> openApp(std::string_view normalized);

using Captures = std::vector<std::optional<std::string>>;
// The groups of the first match (entry 0 the whole match), matched without regard to case with "."
// matching line breaks; nothing for no match or a pattern that does not compile.
std::optional<Captures> captures(std::string_view pattern, std::string_view text);

// Pieces between spaces, tabs and line feeds.
std::vector<std::string> words(std::string_view text);

}  // namespace koravo::EnglishAgentRules
