// The people a voice request may name, read from Markdown person notes, and the matcher that turns a
// heard name (「田中さん」, 「たなか」, a nickname, a romanised reading) into exactly one person.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class PeopleDirectory {
 public:
  struct Person {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::string> emails;
    std::vector<std::string> affiliations;
    std::vector<std::string> phones;
    std::vector<std::string> nameParts;  // empty when the name has fewer than two parts
    bool operator==(const Person&) const = default;

    // Without `nameParts` they are computed from the name.
    static Person make(std::string name, std::vector<std::string> aliases = {}, std::vector<std::string> emails = {},
                       std::vector<std::string> affiliations = {},
                       std::optional<std::vector<std::string>> nameParts = std::nullopt,
                       std::vector<std::string> phones = {});

    // Nothing for an unreadable, oversized or non-UTF-8 note, or one without a front matter "name".
    static std::optional<Person> fromMarkdownFile(const std::filesystem::path& file);
  };

  // The Latin reading key of a text (lower-case ASCII letters and digits).
  using ReadingKey = std::function<std::string(std::string_view)>;

  explicit PeopleDirectory(std::vector<Person> people = {}, ReadingKey readingKey = {});

  // The person notes (*.md) of <workspace>/71_people, in listing order; an unreadable folder gives an
  // empty directory.
  static PeopleDirectory load(const std::filesystem::path& workspace, ReadingKey readingKey = {});

  const std::vector<Person>& people() const { return people_; }

  // Parenthesised parts, one final honorific and all white space removed, lower-cased.
  static std::string normalizedName(std::string_view name);
  // The name split at spaces and ideographic spaces, without parenthesised parts; empty below two pieces.
  static std::vector<std::string> nameParts(std::string_view name);

  // An exact name or alias first (directory order), else the one person whose reading matches.
  std::optional<Person> person(std::string_view heardName) const;
  std::optional<Person> personByReading(std::string_view name) const;
  std::vector<Person> suggestions(std::string_view heardName, std::size_t limit) const;

 private:
  std::string readingKey(std::string_view text) const;

  std::vector<Person> people_;
  ReadingKey readingKey_;
};

namespace PersonNotes {

// A note larger than this is not a person note; it is skipped unread.
inline constexpr std::uintmax_t kMaxNoteBytes = 256 * 1024;

std::optional<std::string> frontMatterValue(std::string_view key, std::string_view text);
std::vector<std::string> frontMatterList(const std::optional<std::string>& value);
std::vector<std::string> emailAddresses(std::string_view text);
// Parenthesised parts, one final honorific and all white space removed; case kept.
std::string cleanedName(std::string_view name);

}  // namespace PersonNotes

// Levenshtein distance at most 1, over user-perceived characters.
bool withinOneEdit(std::string_view a, std::string_view b);
// Levenshtein distance of two reading keys where vowel for vowel and m for n cost 0.5.
double readingDistance(std::string_view a, std::string_view b);

}  // namespace koravo
