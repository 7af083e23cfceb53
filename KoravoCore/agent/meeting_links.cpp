/*
 * Selects calendar entries for a request, finds meeting links in free text and matches a spoken
 * profile name. Both candidates overloads filter, then sort by start and id, and only then narrow
 * down; picking the next meeting relies on the earliest being in front. links decodes HTML
 * entities, cuts out each https run and leaves the decision to fromUrl, so links from texts meet
 * the same conditions as a single URL. Profile matching turns to mail domains only after no name
 * has matched.
 */
#include "KoravoCore/agent/meeting_links.h"

#include "KoravoCore/links/web_address.h"
#include "KoravoCore/text/ascii_case.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>
#include <unicode/regex.h>

#include <algorithm>
#include <memory>
#include <set>

namespace koravo {
namespace {

constexpr std::string_view kMeetHost = "meet.google.com";
constexpr std::string_view kZoomDomains[] = {"zoom.us", "zoom.com"};

// The test for start and end is what lets the code after this filter dereference both without
// asking again.
bool eligible(const MeetingSchedule::Entry& e) {
  return !e.allDay && !e.cancelled && !e.declined && e.start && e.end;
}

// Every entry must have a start. Entries tied at one start come out in id order, whatever their
// order in the input.
void sortEntries(std::vector<MeetingSchedule::Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (*a.start != *b.start) {
      return *a.start < *b.start;
    }
    return a.id < b.id;
  });
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

namespace MeetingSchedule {

std::vector<Entry> candidates(const std::vector<Entry>& entries, bool current, AgentInstant now) {
  std::vector<Entry> kept;
  for (const Entry& e : entries) {
    // A meeting that starts exactly now passes in both modes; one that ends exactly now passes in
    // neither.
    if (eligible(e) && *e.end > now && (current ? *e.start <= now : *e.start >= now)) {
      kept.push_back(e);
    }
  }
  sortEntries(kept);
  if (current || kept.empty()) {
    return kept;
  }
  // A copy, not a reference, because erase_if moves entries within the vector while it compares.
  // Of starts at 10:30, 10:30 and 11:00, the two at 10:30 remain.
  const AgentInstant first = *kept.front().start;
  std::erase_if(kept, [&](const Entry& e) { return *e.start != first; });
  return kept;
}

std::vector<Entry> candidates(const std::vector<Entry>& entries, const JapaneseDate::Parsed& selection,
                              const icu::Calendar& calendar) {
  std::unique_ptr<icu::Calendar> cal(calendar.clone());
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(static_cast<UDate>(selection.date.time_since_epoch().count()), status);
  cal->set(UCAL_HOUR_OF_DAY, 0);
  cal->set(UCAL_MINUTE, 0);
  cal->set(UCAL_SECOND, 0);
  cal->set(UCAL_MILLISECOND, 0);
  const UDate dayStart = cal->getTime(status);
  // Adding a calendar day instead of 24 hours finds the next midnight even when the clocks change
  // and the day has 23 or 25 hours.
  cal->add(UCAL_DATE, 1, status);
  const UDate dayEnd = cal->getTime(status);
  const auto instant = [](UDate d) { return AgentInstant(std::chrono::milliseconds(static_cast<int64_t>(d))); };
  std::vector<Entry> kept;
  for (const Entry& e : entries) {
    if (!eligible(e) || !(*e.end > *e.start)) {
      continue;
    }
    // A meeting includes its start and excludes its end. One from 23:30 to 0:30 touches both days,
    // while one that ends at midnight does not touch the day that begins then.
    const bool keep = selection.hasTime ? (*e.start <= selection.date && *e.end > selection.date)
                                        : (*e.start < instant(dayEnd) && *e.end > instant(dayStart));
    if (keep) {
      kept.push_back(e);
    }
  }
  sortEntries(kept);
  // For 15:00, a meeting that starts at 15:00 displaces one running since 14:00; without an exact
  // start, those running are returned.
  if (selection.hasTime) {
    std::vector<Entry> exact;
    std::copy_if(kept.begin(), kept.end(), std::back_inserter(exact),
                 [&](const Entry& e) { return *e.start == selection.date; });
    if (!exact.empty()) {
      return exact;
    }
  }
  return kept;
}

}  // namespace MeetingSchedule

std::optional<MeetingLink::Service> MeetingLink::serviceFromRawValue(std::string_view raw) {
  if (raw == "meet") {
    return Service::Meet;
  }
  if (raw == "zoom") {
    return Service::Zoom;
  }
  return std::nullopt;
}

std::string_view MeetingLink::rawValue(Service service) { return service == Service::Meet ? "meet" : "zoom"; }

std::optional<MeetingLink> MeetingLink::fromUrl(std::string_view url) {
  static const text::FixedPattern meetPath(u"^/[a-z]{3}-[a-z]{4}-[a-z]{3}/?$");
  // The name after my/ has 5 to 40 characters: one letter, then 4 to 39 letters, digits or dots.
  static const text::FixedPattern zoomPath(u"^/(?:(?:j|s|w)/[0-9]+(?:/|$)|my/[A-Za-z][A-Za-z0-9.]{4,39}/?$)");
  const auto address = WebAddress::parse(url);
  if (!address || !address->scheme() || text::asciiLowercased(*address->scheme()) != "https" || address->user() ||
      address->password() || (address->port() && *address->port() != "443") || !address->host() ||
      address->host()->empty()) {
    return std::nullopt;
  }
  // Scheme and host are compared in lower case, the path as written. The link stores the whole
  // input, so a query in it is kept.
  const std::string host = text::asciiLowercased(*address->host());
  const icu::UnicodeString path = text::toUnicodeString(address->path());
  if (host == kMeetHost && meetPath.found(path)) {
    return MeetingLink{Service::Meet, std::string(url)};
  }
  const bool zoomHost = std::any_of(std::begin(kZoomDomains), std::end(kZoomDomains), [&](std::string_view d) {
    // The dot in front makes the suffix match whole labels: a subdomain of zoom.us passes,
    // notzoom.us does not.
    return host == d || endsWith(host, "." + std::string(d));
  });
  if (zoomHost && zoomPath.found(path)) {
    return MeetingLink{Service::Zoom, std::string(url)};
  }
  return std::nullopt;
}

std::vector<MeetingLink> MeetingLink::links(const std::vector<std::string>& texts) {
  static const text::FixedPattern linkPattern(u"https://[^\\s<>\"']+", UREGEX_CASE_INSENSITIVE);
  std::vector<MeetingLink> out;
  std::set<std::string> seen;
  for (const std::string& t : texts) {
    // Decoding comes first so that an encoded ampersand in a query becomes a plain one, and an
    // encoded quote or angle bracket ends the link as a plain one would.
    const icu::UnicodeString decoded = text::toUnicodeString(decodeHTMLEntities(t));
    const auto m = linkPattern.matcher(decoded);
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status)) {
      icu::UnicodeString found = m->group(status);
      const auto trim = [](char16_t c) {
        return c == u')' || c == u'.' || c == u',' || c == u'、' || c == u'。' || c == u']' || c == u'）';
      };
      int32_t begin = 0;
      int32_t end = found.length();
      while (begin < end && trim(found.charAt(begin))) {
        ++begin;
      }
      // linkPattern lets closing punctuation through, so a link at the end of a bracketed sentence
      // carries it along; meetPath would refuse abc-defg-hij followed by a bracket.
      while (end > begin && trim(found.charAt(end - 1))) {
        --end;
      }
      const auto link = fromUrl(text::toUtf8(icu::UnicodeString(found, begin, end - begin)));
      if (link && seen.insert(link->url).second) {
        out.push_back(*link);
      }
    }
  }
  return out;
}

std::string decodeHTMLEntities(std::string_view input) {
  static const text::FixedPattern entity(u"&(?:amp|quot|apos|lt|gt|#[0-9]+|#x[0-9a-fA-F]+);");
  const icu::UnicodeString s = text::toUnicodeString(input);
  const auto m = entity.matcher(s);
  icu::UnicodeString out;
  int32_t last = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Left to right into a new text: the same result as replacing from the last match back.
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status);
    const int32_t end = m->end(status);
    out.append(s, last, start - last);
    const icu::UnicodeString ref(s, start, end - start);
    // The reference stays as written unless a branch below replaces it; a surrogate or a number
    // above 0x10FFFF does not.
    icu::UnicodeString replacement = ref;
    if (ref == u"&amp;") {
      replacement = u"&";
    } else if (ref == u"&quot;") {
      replacement = u"\"";
    } else if (ref == u"&apos;") {
      replacement = u"'";
    } else if (ref == u"&lt;") {
      replacement = u"<";
    } else if (ref == u"&gt;") {
      replacement = u">";
    } else {
      const bool hex = ref.startsWith(u"&#x");
      const int32_t from = hex ? 3 : 2;
      uint32_t value = 0;
      bool ok = ref.length() - 1 > from;
      for (int32_t i = from; ok && i < ref.length() - 1; ++i) {
        const char16_t c = ref.charAt(i);
        const int digit = (c >= u'0' && c <= u'9')   ? c - u'0'
                          : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                          : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                     : 99;
        // Testing value before the multiplication bounds it: the largest result is 0x10FFFF times
        // 16 plus 15, which fits 32 bits however many digits follow.
        ok = digit < (hex ? 16 : 10) && value <= 0x10FFFF;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      }
      if (ok && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
        replacement = icu::UnicodeString(static_cast<UChar32>(value));
      }
    }
    // The replacement is not scanned again, so an ampersand that was just decoded cannot begin
    // another entity.
    out.append(replacement);
    last = end;
  }
  out.append(s, last, s.length() - last);
  return text::toUtf8(out);
}

namespace MeetingProfileMatch {

std::vector<Profile> match(std::string_view said, const std::vector<Profile>& profiles, const AliasDomains& domains) {
  std::string q = text::lowerCasedUtf8(said);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!q.empty() && blank(q.front())) {
    q.erase(q.begin());
  }
  while (!q.empty() && blank(q.back())) {
    q.pop_back();
  }
  std::vector<Profile> out;
  for (const Profile& p : profiles) {
    if (text::lowerCasedUtf8(p.id) == q || text::lowerCasedUtf8(p.email) == q || text::lowerCasedUtf8(p.label) == q) {
      out.push_back(p);
    }
  }
  if (!out.empty()) {
    return out;
  }
  // The words must be in lower case, because q is. Each stands in one row only, so the loop can
  // stop at the first row that holds q.
  const std::pair<std::vector<std::string_view>, const std::string*> aliases[] = {
      {{"keltrap", "ケルトラップ"}, &domains.keltrap},
      {{"morvane", "モルヴァーン"}, &domains.morvane},
      {{"business", "ビジネス"}, &domains.work},
      {{"private", "個人", "プライベート"}, &domains.consumer},
  };
  for (const auto& [words, domain] : aliases) {
    if (std::find(words.begin(), words.end(), q) == words.end()) {
      continue;
    }
    const std::string wanted = text::lowerCasedUtf8(*domain);
    for (const Profile& p : profiles) {
      const std::string email = text::lowerCasedUtf8(p.email);
      const std::size_t at = email.rfind('@');
      // The part after the last @ must equal the domain in full; a subdomain does not count.
      if (!wanted.empty() && at != std::string::npos && email.substr(at + 1) == wanted) {
        out.push_back(p);
      }
    }
    break;
  }
  return out;
}

}  // namespace MeetingProfileMatch
}  // namespace koravo
