// Whether one mail answers a spoken mail query (sender words, topic words, free text, unread only),
// compared ignoring case and width.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::MailMatching {

bool matches(std::string_view from, std::string_view subject, bool unread, bool unreadOnly,
             const std::vector<std::string>& fromTerms, const std::vector<std::string>& terms,
             const std::optional<std::string>& query);

}  // namespace koravo::MailMatching
