/*
 * Loads person notes from a workspace folder and finds the person a heard name refers to. Each
 * Markdown file becomes a Person through the front matter helpers, and the directory keeps these
 * in listing order. A lookup compares normalised names and aliases first and falls back to Latin
 * reading keys, where it accepts a single match only. Suggestions use the same keys but rank
 * people by distance. The lookups leave the directory unchanged, and their results are copies.
 */
#include "KoravoCore/agent/people_directory.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/support/regular_file.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/romaji_reading.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

namespace koravo {
namespace {

// The patterns live in function-local statics, so each is built once, on first use, and then
// shared by later calls.
const text::FixedPattern& parenthesised() {
  static const text::FixedPattern p(u"[（(][^）)]*[）)]");
  return p;
}
const text::FixedPattern& normalizedHonorific() {
  static const text::FixedPattern p(u"(さん|くん|君|ちゃん|様|さま|氏)$");
  return p;
}
// Differs from the list above in leaving さま in place, so a displayed name can keep an ending that
// comparison ignores.
const text::FixedPattern& cleanedHonorific() {
  static const text::FixedPattern p(u"(さん|くん|君|氏|様|ちゃん)$");
  return p;
}
const text::FixedPattern& whiteSpace() {
  static const text::FixedPattern p(u"[\\s　]");
  return p;
}
const text::FixedPattern& emailPattern() {
  static const text::FixedPattern p(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
  return p;
}

icu::UnicodeString stripped(std::string_view name, const text::FixedPattern& honorific) {
  icu::UnicodeString s = text::toUnicodeString(name);
  // Parentheses go first because the honorific is matched at the very end only: 「田中さん（営業）」 must
  // become 「田中さん」 before さん can be removed.
  s = parenthesised().replaceAll(s, icu::UnicodeString());
  s = honorific.replaceAll(s, icu::UnicodeString());
  return whiteSpace().replaceAll(s, icu::UnicodeString());
}

using text::trimmedBy;

bool isQuote(char32_t c) { return c == U'"' || c == U'\''; }

// Works byte by byte, so %E7%94%B0 becomes the three bytes of 田. One malformed escape returns the
// whole name undecoded rather than a half-decoded mixture.
std::string percentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Both hex digits must lie inside the string: "%4" has size 2 and i + 2 = 2, so it stops here.
    if (i + 2 >= s.size()) {
      return s;  // a truncated escape: the name is taken as written
    }
    const int hi = hex(s[i + 1]);
    const int lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) {
      return s;
    }
    out += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own step moves past the percent sign.
    i += 2;
  }
  // Judged on the full result, since a single decoded byte of a longer character is not valid
  // UTF-8 by itself.
  return text::isValidUtf8(out) ? out : s;
}

std::string defaultReadingKey(std::string_view text) { return text::romajiKey(text); }

}  // namespace

namespace PersonNotes {

// Reads one "key: value" line between a "---" at the very start of the text and the next line that
// begins with "---". The first matching line wins. A key without a value gives an empty string,
// which callers can tell from the nullopt of a missing key.
std::optional<std::string> frontMatterValue(std::string_view key, std::string_view text) {
  if (text.substr(0, 3) != "---") {
    return std::nullopt;
  }
  const std::size_t close = text.find("\n---", 3);
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view front = text.substr(0, close);
  std::size_t start = 0;
  while (start <= front.size()) {
    const std::size_t lf = front.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? front.size() : lf;
    const std::string_view line = front.substr(start, end - start);
    // The key must start the line and be followed directly by the colon, so "name" does not pick
    // up "nickname:" or "names:".
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      const std::string value = text::trimmedSpacesAndTabs(line.substr(key.size() + 1));
      return trimmedBy(value, isQuote);
    }
    if (lf == std::string_view::npos) {
      break;
    }
    start = lf + 1;
  }
  return std::nullopt;
}

// Accepts the list with or without brackets. The value arrives with its outer quotes already
// removed, so "a", "b" comes in as a", "b; trimming quotes again on each piece gives a and b.
std::vector<std::string> frontMatterList(const std::optional<std::string>& value) {
  if (!value) {
    return {};
  }
  const std::string inner = trimmedBy(*value, [](char32_t c) { return c == U'[' || c == U']' || c == U' '; });
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= inner.size()) {
    const std::size_t comma = inner.find(',', start);
    const std::size_t end = comma == std::string::npos ? inner.size() : comma;
    // Drops pieces of zero length, as in "a,,b". A piece of spaces only still yields an empty
    // string, which the alias loop in fromMarkdownFile filters out.
    if (end > start) {
      out.push_back(trimmedBy(std::string_view(inner).substr(start, end - start),
                              [](char32_t c) { return c == U' ' || isQuote(c); }));
    }
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return out;
}

// Returns the addresses in text order and keeps repeats; fromMarkdownFile removes them.
std::vector<std::string> emailAddresses(std::string_view utf8) {
  const icu::UnicodeString s = text::toUnicodeString(utf8);
  const auto m = emailPattern().matcher(s);
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  while (m->find(status) && U_SUCCESS(status)) {
    out.push_back(text::toUtf8(m->group(status)));
  }
  return out;
}

std::string cleanedName(std::string_view name) { return text::toUtf8(stripped(name, cleanedHonorific())); }

}  // namespace PersonNotes

PeopleDirectory::Person PeopleDirectory::Person::make(std::string name, std::vector<std::string> aliases,
                                                      std::vector<std::string> emails,
                                                      std::vector<std::string> affiliations,
                                                      std::optional<std::vector<std::string>> nameParts,
                                                      std::vector<std::string> phones) {
  // Must come before the next statement, which moves name away. The class is spelled out because
  // the parameter hides the static method of the same name.
  std::vector<std::string> parts = nameParts ? std::move(*nameParts) : PeopleDirectory::nameParts(name);
  // The order here is that of the struct's fields, with phones before nameParts, and differs from
  // the parameter order.
  return Person{std::move(name),         std::move(aliases), std::move(emails),
                std::move(affiliations), std::move(phones),  std::move(parts)};
}

std::optional<PeopleDirectory::Person> PeopleDirectory::Person::fromMarkdownFile(const std::filesystem::path& file) {
  const FileContents read = readRegularFile(file, PersonNotes::kMaxNoteBytes);
  if (read.error == FileReadError::tooLarge) {
    // The size is asked for again just for the log line; the error_code form keeps a failure from
    // throwing, and 0 is logged instead.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    debugLog("person note skipped, too large (" + std::to_string(ec ? 0 : size) + " bytes): " + file.filename().string());
    return std::nullopt;
  }
  if (!read.ok()) {
    debugLog("person note skipped, unreadable: " + file.filename().string());
    return std::nullopt;
  }
  const std::string& content = read.bytes;
  if (!text::isValidUtf8(content)) {
    debugLog("person note skipped, not UTF-8: " + file.filename().string());
    return std::nullopt;
  }
  const auto raw = PersonNotes::frontMatterValue("name", content);
  if (!raw) {
    return std::nullopt;
  }
  std::vector<std::string> aliasList = PersonNotes::frontMatterList(PersonNotes::frontMatterValue("nickname", content));
  // The file name without its extension also serves as an alias, so a person can be found by it
  // when the note has no nickname.
  aliasList.push_back(percentDecoded(file.stem().string()));
  std::vector<std::string> aliases;
  std::set<std::string> seenAliases;
  for (auto& a : aliasList) {
    // The set takes its copy before the string is moved into the list, so first occurrences stay
    // in their order.
    if (!a.empty() && seenAliases.insert(a).second) {
      aliases.push_back(std::move(a));
    }
  }
  std::vector<std::string> emails = PersonNotes::emailAddresses(PersonNotes::frontMatterValue("contact", content).value_or(""));
  // The whole note is searched, front matter included, so the contact addresses turn up again.
  // Having been added first, they stay at the head of the list when repeats are removed below.
  for (auto& e : PersonNotes::emailAddresses(content)) {
    emails.push_back(std::move(e));
  }
  std::vector<std::string> distinctEmails;
  std::set<std::string> seenEmails;
  for (auto& e : emails) {
    if (seenEmails.insert(e).second) {
      distinctEmails.push_back(std::move(e));
    }
  }
  // The parts come from the raw name because cleanedName removes the spaces they are split at: 「田中
  // 太郎」 is stored as 「田中太郎」 with the parts 田中 and 太郎.
  return Person::make(PersonNotes::cleanedName(*raw), std::move(aliases), std::move(distinctEmails),
                      PersonNotes::frontMatterList(PersonNotes::frontMatterValue("affiliation", content)),
                      PeopleDirectory::nameParts(*raw));
}

// An empty function object is replaced by the romaji key, so readingKey can call the member
// without a test.
PeopleDirectory::PeopleDirectory(std::vector<Person> people, ReadingKey readingKey)
    : people_(std::move(people)), readingKey_(readingKey ? std::move(readingKey) : ReadingKey(defaultReadingKey)) {}

PeopleDirectory PeopleDirectory::load(const std::filesystem::path& workspace, ReadingKey readingKey) {
  std::vector<Person> people;
  std::error_code ec;
  std::filesystem::directory_iterator it(workspace / "71_people", ec);
  if (ec) {
    return PeopleDirectory({}, std::move(readingKey));
  }
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    // A listing error partway ends the loop but keeps the people read so far.
    if (ec) {
      break;
    }
    const std::filesystem::path& path = it->path();
    // Compares case as well, so "a.MD" is passed over.
    if (path.extension() != ".md") {
      continue;
    }
    if (auto person = Person::fromMarkdownFile(path)) {
      people.push_back(std::move(*person));
    }
  }
  return PeopleDirectory(std::move(people), std::move(readingKey));
}

std::string PeopleDirectory::normalizedName(std::string_view name) {
  icu::UnicodeString s = stripped(name, normalizedHonorific());
  s.toLower(icu::Locale::getRoot());
  return text::toUtf8(s);
}

// Honorifics stay on the pieces here; the reading lookups normalise each candidate before using
// it.
std::vector<std::string> PeopleDirectory::nameParts(std::string_view name) {
  const std::u32string cps = text::toCodePoints(text::toUtf8(
      parenthesised().replaceAll(text::toUnicodeString(name), icu::UnicodeString())));
  std::vector<std::string> pieces;
  std::u32string current;
  for (char32_t c : cps) {
    if (c == U' ' || c == U'\u3000') {
      if (!current.empty()) {
        pieces.push_back(text::fromCodePoints(current));
        current.clear();
      }
    } else {
      current += c;
    }
  }
  if (!current.empty()) {
    pieces.push_back(text::fromCodePoints(current));
  }
  // A single piece would only repeat the name, which forEachCandidate already offers first.
  if (pieces.size() < 2) {
    return {};
  }
  return pieces;
}

std::string PeopleDirectory::readingKey(std::string_view text) const { return readingKey_(text); }

// Both sides go through normalizedName, so honorifics, spaces and case do not matter. Name and
// aliases are tested person by person: an alias of an earlier person wins over the name of a later
// one.
std::optional<PeopleDirectory::Person> PeopleDirectory::person(std::string_view heardName) const {
  const std::string q = normalizedName(heardName);
  if (q.empty()) {
    return std::nullopt;
  }
  for (const Person& p : people_) {
    if (normalizedName(p.name) == q) {
      return p;
    }
    for (const std::string& alias : p.aliases) {
      if (normalizedName(alias) == q) {
        return p;
      }
    }
  }
  // Passes on the normalised text, since personByReading does not normalise its argument.
  return personByReading(q);
}

namespace {

// Offers the name, then its parts, then the aliases, until visit returns true. A search can stop
// at its first hit, while a visitor that returns false sees them all.
template <typename Visit>
void forEachCandidate(const PeopleDirectory::Person& p, Visit visit) {
  if (visit(p.name)) {
    return;
  }
  for (const auto& part : p.nameParts) {
    if (visit(part)) {
      return;
    }
  }
  for (const auto& alias : p.aliases) {
    if (visit(alias)) {
      return;
    }
  }
}

}  // namespace

std::optional<PeopleDirectory::Person> PeopleDirectory::personByReading(std::string_view name) const {
  const std::string key = readingKey(name);
  // With one edit allowed, keys of one or two letters would match far too many names, so they are
  // refused here and for each candidate below.
  if (key.size() < 3) {
    return std::nullopt;
  }
  const Person* found = nullptr;
  for (const Person& p : people_) {
    bool matched = false;
    forEachCandidate(p, [&](const std::string& candidate) {
      const std::string k = readingKey(normalizedName(candidate));
      if (k.size() < 3) {
        return false;
      }
      // Allows up to two extra letters in front of the candidate: "ohtanaka" (8) ends in "tanaka"
      // (6) and matches. The size test comes first, so the unsigned subtraction cannot wrap.
      const bool suffix = key.size() >= k.size() && key.size() - k.size() <= 2 &&
                          key.compare(key.size() - k.size(), k.size(), k) == 0;
      matched = withinOneEdit(key, k) || suffix;
      return matched;
    });
    if (matched) {
      // Two matching people are ambiguous and give no result, even if one of them is the closer
      // match. Several hits within one person count once, as the visit stops at the first.
      if (found) {
        return std::nullopt;
      }
      found = &p;
    }
  }
  return found ? std::optional<Person>(*found) : std::nullopt;
}

std::vector<PeopleDirectory::Person> PeopleDirectory::suggestions(std::string_view heardName, std::size_t limit) const {
  const std::string key = readingKey(normalizedName(heardName));
  if (key.size() < 2 || limit == 0) {
    return {};
  }
  // Short keys tolerate less: a key of four letters allows one full edit plus one half-cost swap,
  // a key of six or more allows two full edits.
  const double threshold = key.size() < 6 ? 1.5 : 2.0;
  std::vector<std::pair<double, const Person*>> scored;
  for (const Person& p : people_) {
    // Stays infinite when no candidate has a usable key, which keeps that person below the cut.
    double best = std::numeric_limits<double>::infinity();
    forEachCandidate(p, [&](const std::string& candidate) {
      const std::string k = readingKey(normalizedName(candidate));
      if (k.size() >= 2) {
        best = std::min(best, readingDistance(key, k));
      }
      // Returning false visits the remaining candidates too, since the closest one counts and not
      // the first.
      return false;
    });
    if (best <= threshold) {
      scored.emplace_back(best, &p);
    }
  }
  // A stable sort keeps people at equal distance in directory order.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Person> out;
  for (std::size_t i = 0; i < scored.size() && i < limit; ++i) {
    out.push_back(*scored[i].second);
  }
  return out;
}

// Walks both texts together and spends at most one edit, without building a distance table. For
// "sato" and "saito" the mismatch at t and i skips the i, and the rest agrees.
bool withinOneEdit(std::string_view a, std::string_view b) {
  const std::vector<std::string> x = text::graphemes(a);
  const std::vector<std::string> y = text::graphemes(b);
  const std::size_t longer = std::max(x.size(), y.size());
  const std::size_t shorter = std::min(x.size(), y.size());
  if (longer - shorter > 1) {
    return false;
  }
  std::size_t i = 0;
  std::size_t j = 0;
  bool edited = false;
  while (i < x.size() && j < y.size()) {
    if (x[i] == y[j]) {
      ++i;
      ++j;
      continue;
    }
    if (edited) {
      return false;
    }
    edited = true;
    // On a mismatch the extra character must be in the longer text, so only that side advances; at
    // equal length it counts as a substitution.
    if (x.size() > y.size()) {
      ++i;
    } else if (y.size() > x.size()) {
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  // A leftover character is an edit too: "sato" and "satou" agree to the end of the shorter one
  // and leave 1, which is still below 2.
  return (x.size() - i) + (y.size() - j) + (edited ? 1 : 0) < 2;
}

// Keeps only one row of the table: row[j] is the cost of turning the part of a read so far into
// the first j characters of b. "namba" against "nanba" costs 0.5.
double readingDistance(std::string_view a, std::string_view b) {
  const auto isVowel = [](char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; };
  std::vector<double> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    row[j] = static_cast<double>(j);
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::vector<double> next(b.size() + 1);
    next[0] = static_cast<double>(i + 1);
    for (std::size_t j = 0; j < b.size(); ++j) {
      const char x = a[i];
      const char y = b[j];
      double cost = 1.0;
      if (x == y) {
        cost = 0.0;
      } else if ((isVowel(x) && isVowel(y)) || (x == 'm' && y == 'n') || (x == 'n' && y == 'm')) {
        cost = 0.5;
      }
      // The three choices are dropping a[i], inserting b[j], or pairing the two at the cost found
      // above.
      next[j + 1] = std::min({row[j + 1] + 1.0, next[j] + 1.0, row[j] + cost});
    }
    row = std::move(next);
  }
  return row[b.size()];
}

}  // namespace koravo
