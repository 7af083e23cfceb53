/*
 * Tests one mail against the conditions of a spoken query, all of which must hold. Sender terms
 * are looked up in the sender alone, topic terms and query words in sender and subject together,
 * as plain substrings of folded text. An empty list or an absent query sets no condition.
 */
#include "KoravoCore/agent/mail_matching.h"

#include "KoravoCore/text/halfwidth.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <unicode/uchar.h>

namespace koravo::MailMatching {
namespace {

std::string folded(std::string_view s) {
  icu::UnicodeString u = text::toUnicodeString(text::halfwidthForms(s));
  u.foldCase();
  return text::toUtf8(u);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  const icu::UnicodeString u = text::toUnicodeString(s);
  int32_t start = -1;
  // Runs one step past the last character so that a word reaching the end of the text is closed
  // too.
  for (int32_t i = 0; i <= u.length(); ++i) {
    const bool space = i == u.length() || u_isUWhiteSpace(u.charAt(i));
    if (space && start >= 0) {
      out.push_back(text::toUtf8(icu::UnicodeString(u, start, i - start)));
      start = -1;
    } else if (!space && start < 0) {
      start = i;
    }
  }
  return out;
}

}  // namespace

bool matches(std::string_view from, std::string_view subject, bool unread, bool unreadOnly,
             const std::vector<std::string>& fromTerms, const std::vector<std::string>& terms,
             const std::optional<std::string>& query) {
  if (unreadOnly && !unread) {
    return false;
  }
  const std::string f = folded(from);
  const std::string c = folded(f + " " + std::string(subject));
  for (const auto& term : fromTerms) {
    if (f.find(folded(term)) == std::string::npos) {
      return false;
    }
  }
  for (const auto& term : terms) {
    if (c.find(folded(term)) == std::string::npos) {
      return false;
    }
  }
  if (query) {
    // Words are checked singly, so 'invoice billing' finds a mail from Billing about 'March
    // invoice'.
    for (const auto& word : words(folded(*query))) {
      if (c.find(word) == std::string::npos) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace koravo::MailMatching
