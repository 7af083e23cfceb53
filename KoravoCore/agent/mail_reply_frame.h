// A dictated or drafted reply body made into a whole mail that mirrors the formality of the mail it
// answers, and the header values of the reply.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::MailReplyFrame {

using OptionalText = std::optional<std::string>;

std::string replySubject(const OptionalText& subject);
// Addresses of a recipient list; commas inside quotes or angle brackets do not separate.
std::size_t addressCount(const OptionalText& list);
OptionalText displayName(const OptionalText& from);
OptionalText address(const OptionalText& from);

// The sender's own text: quoted lines and everything from a quoted message's header on removed.
std::string excerpt(std::string_view mail, std::size_t limit);
std::string firstLine(std::string_view mail, std::size_t limit);

std::string japanese(std::string_view body, const OptionalText& senderName, std::string_view received);
OptionalText japaneseAddressee(const OptionalText& name);
std::string cleanJapaneseBody(std::string_view draft);

std::string englishSalutation(const OptionalText& name);
std::string english(std::string_view body, const OptionalText& senderName);
std::string cleanEnglishBody(std::string_view draft);

std::string sentence(std::string_view text, bool english);

// Pieces between U+0020 and U+3000 spaces (splitAtSpaces) or U+0020 only (splitAtSpace), empty ones
// dropped.
std::vector<std::string> splitAtSpaces(std::string_view text);
std::vector<std::string> splitAtSpace(std::string_view text);

}  // namespace koravo::MailReplyFrame
