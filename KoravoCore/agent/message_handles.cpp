/*
 * Turns one person's written phone numbers and e-mail addresses into a ranked list of handles.
 * Each number passes through normalizedPhone, whose result decides by its prefix whether the
 * number goes before or after the e-mail addresses. The joined list is then cut to the limit and
 * freed of repeats, so the order of joining also decides which of two equal handles survives.
 */
#include "KoravoCore/agent/message_handles.h"

#include "KoravoCore/text/halfwidth.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>

#include <set>

namespace koravo::MessageHandles {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<std::string> normalizedPhone(std::string_view phone, std::string_view regionCode) {
  // Looked up in the text as written, because the loop below keeps digits only and drops the sign.
  const bool plus = startsWith(phone, "+") || startsWith(phone, "＋");
  std::string digits;
  for (char c : text::halfwidthForms(phone)) {
    if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  if (digits.size() < 5) {
    return std::nullopt;
  }
  if (plus) {
    return "+" + digits;
  }
  if (regionCode == "JP" && digits.front() == '0') {
    return "+81" + digits.substr(1);
  }
  return digits;
}

std::vector<MessageHandle> handles(const std::vector<std::string>& emails, const std::vector<std::string>& phones,
                                   std::string_view regionCode, std::size_t limit) {
  std::vector<MessageHandle> likely;
  std::vector<MessageHandle> others;
  for (const auto& written : phones) {
    const std::string display = text::trimmed(written);
    const auto value = normalizedPhone(display, regionCode);
    if (!value) {
      continue;
    }
    const std::string_view v = *value;
    const bool mobileJapan =
        startsWith(v, "+81") && (startsWith(v.substr(3), "70") || startsWith(v.substr(3), "80") ||
                                 startsWith(v.substr(3), "90"));
    const bool abroad = startsWith(v, "+") && !startsWith(v, "+81");
    // Reached by numbers outside region "JP"; inside it the leading 0 has already become "+81".
    const bool nationalMobile = startsWith(v, "070") || startsWith(v, "080") || startsWith(v, "090");
    const bool isLikely = mobileJapan || abroad || nationalMobile;
    (isLikely ? likely : others).push_back(MessageHandle{*value, display, isLikely});
  }
  std::vector<MessageHandle> joined = std::move(likely);
  for (const auto& written : emails) {
    std::string address = text::trimmed(written);
    if (!address.empty()) {
      joined.push_back(MessageHandle{address, address, true});
    }
  }
  joined.insert(joined.end(), others.begin(), others.end());
  std::vector<MessageHandle> out;
  std::set<std::string> seen;
  for (auto& h : joined) {
    // Tested before each insertion, so a limit of 0 gives an empty list and repeats do not use up
    // places.
    if (out.size() >= limit) {
      break;
    }
    // Compared by normalised value without regard to case: in region "JP", 090-0000-0000 and +81
    // 90-0000-0000 are one handle, shown as first written.
    if (seen.insert(text::lowerCasedUtf8(h.value)).second) {
      out.push_back(std::move(h));
    }
  }
  return out;
}

}  // namespace koravo::MessageHandles
