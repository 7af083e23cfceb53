/*
 * Finds the translation of a text whose placeholders are already filled in. The constructor splits
 * the table: keys without placeholders go into a hash map, the others become anchored regular
 * expressions sorted by how much literal text they have. A lookup tries the map first, then the
 * patterns in that order, and puts the captured values into the translation of the first match.
 * Keys and translations share one placeholder reader, so both sides accept the same syntax.
 */
#include "KoravoCore/i18n/reason_localizer.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace koravo {
namespace {

struct Specifier {
  ReasonLocalizer::Hole hole;
  std::optional<std::size_t> position;  // 1-based
  std::size_t length;                   // bytes from "%" to the end of the conversion
};

// Reads a placeholder at `at` (which holds "%"); none when what follows is not one.
std::optional<Specifier> readSpecifier(std::string_view s, std::size_t at) {
  std::size_t p = at + 1;
  std::optional<std::size_t> position;
  // This may find an unrelated "$" further on; in "%d for $5" the characters before it are not all
  // digits, so no position is taken.
  const std::size_t dollar = s.find('$', p);
  if (dollar != std::string_view::npos && dollar > p) {
    const std::string_view digits = s.substr(p, dollar - p);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      std::size_t n = 0;
      // The cap keeps a long run of digits from overflowing.
      for (char c : digits) n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(c - '0'), 1'000'000);
      position = n;
      p = dollar + 1;
    }
  }
  // No conversion is a prefix of another, so their order does not matter. Widths and precisions
  // are not read: "%.1f" is no placeholder and stays literal text.
  static constexpr std::array<std::pair<std::string_view, ReasonLocalizer::Hole>, 9> kConversions{{
      {"@", ReasonLocalizer::Hole::String},
      {"lld", ReasonLocalizer::Hole::Number},
      {"llu", ReasonLocalizer::Hole::Number},
      {"ld", ReasonLocalizer::Hole::Number},
      {"lu", ReasonLocalizer::Hole::Number},
      {"d", ReasonLocalizer::Hole::Number},
      {"u", ReasonLocalizer::Hole::Number},
      {"lf", ReasonLocalizer::Hole::Number},
      {"f", ReasonLocalizer::Hole::Number},
  }};
  const std::string_view rest = s.substr(p);
  for (const auto& [conversion, hole] : kConversions) {
    if (rest.substr(0, conversion.size()) == conversion) {
      // For "%2$lld" the length is 6: three bytes up to and including "$", then three for "lld".
      return Specifier{hole, position, p + conversion.size() - at};
    }
  }
  return std::nullopt;
}

// There is one more piece than there are holes: "HTTP %d: %@" gives the pieces "HTTP ", ": " and
// "", with a Number and a String between them.
struct ParsedKey {
  std::vector<std::string> pieces{std::string()};
  std::vector<ReasonLocalizer::Hole> holes;
};

ParsedKey parseKey(std::string_view key) {
  ParsedKey parsed;
  std::size_t i = 0;
  while (i < key.size()) {
    if (key[i] != '%') {
      parsed.pieces.back() += key[i++];
      continue;
    }
    // Tested before the placeholder, so "%%d" is a percent sign and the letter d, not a number.
    if (i + 1 < key.size() && key[i + 1] == '%') {
      parsed.pieces.back() += '%';
      i += 2;
      continue;
    }
    if (auto spec = readSpecifier(key, i)) {
      // A position in the key is ignored; holes are numbered in the order they stand in the text.
      parsed.holes.push_back(spec->hole);
      parsed.pieces.emplace_back();
      i += spec->length;
      continue;
    }
    parsed.pieces.back() += '%';
    ++i;
  }
  return parsed;
}

// Finished texts hold "%" where the table has "%%", so exact keys and their translations are
// stored in the finished form. A single "%" is kept.
std::string collapsePercents(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
  }
  return out;
}

// ASCII punctuation is escaped one character at a time; everything else stands for itself because
// the pattern is compiled without the free-spacing option.
std::string escapeLiteral(std::string_view piece) {
  std::string out;
  out.reserve(piece.size() * 2);
  for (char c : piece) {
    const auto u = static_cast<unsigned char>(c);
    // Letters and digits must stay bare, since a backslash would turn "d" into a digit class.
    // Bytes from 0x80 up pass through, which keeps UTF-8 sequences whole.
    if (u < 0x80 && !std::isalnum(u) && u > 0x20) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

ReasonLocalizer::ReasonLocalizer(const std::unordered_map<std::string, std::string>& table) {
  for (const auto& [key, translation] : table) {
    ParsedKey parsed = parseKey(key);
    if (parsed.holes.empty()) {
      exact_[collapsePercents(key)] = collapsePercents(translation);
      continue;
    }
    std::string pattern = "^";
    int weight = 0;
    for (std::size_t i = 0; i < parsed.pieces.size(); ++i) {
      pattern += escapeLiteral(parsed.pieces[i]);
      weight += static_cast<int>(text::graphemeCount(parsed.pieces[i]));
      if (i < parsed.holes.size()) {
        // A string hole takes as little as the rest of the pattern allows, but at least one
        // character; a number hole takes ASCII digits with an optional minus.
        pattern += parsed.holes[i] == Hole::String ? "(.+?)" : "(-?[0-9]+)";
      }
    }
    pattern += "$";
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // With DOTALL a string hole can also span line breaks.
    std::shared_ptr<const icu::RegexPattern> regex(
        icu::RegexPattern::compile(text::toUnicodeString(pattern), UREGEX_DOTALL, parseError, status));
    if (U_FAILURE(status) || !regex) continue;  // a key that cannot become a pattern is dropped
    templates_.push_back(Template{std::move(regex), weight, translation});
  }
  // More literal text is tried first, so "HTTP %d" (weight 5) gets its chance before a bare "%@"
  // (weight 0), which would match any text that is not empty. Equal weights keep the map's
  // iteration order, which is unspecified.
  std::stable_sort(templates_.begin(), templates_.end(),
                   [](const Template& a, const Template& b) { return a.weight > b.weight; });
}

std::string ReasonLocalizer::localize(std::string_view text) const {
  if (auto it = exact_.find(std::string(text)); it != exact_.end()) return it->second;
  if (templates_.empty()) return std::string(text);
  // The matcher refers to this string without copying it, so it has to outlive the loop.
  const icu::UnicodeString subject = text::toUnicodeString(text);
  for (const Template& t : templates_) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(t.regex->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) continue;
    if (!matcher->matches(status) || U_FAILURE(status)) continue;
    std::vector<std::string> values;
    // Group 0 is the whole match, so the values start at 1. Neither kind of hole can match
    // nothing, so value N stays the key's hole N.
    for (int32_t g = 1; g <= matcher->groupCount(); ++g) {
      UErrorCode groupStatus = U_ZERO_ERROR;
      icu::UnicodeString captured = matcher->group(g, groupStatus);
      if (U_FAILURE(groupStatus) || matcher->start(g, groupStatus) < 0 || captured.isEmpty()) continue;
      std::string utf8;
      captured.toUTF8String(utf8);
      values.push_back(std::move(utf8));
    }
    return fill(t.translation, values);
  }
  return std::string(text);
}

// Inserted values are not scanned again, so a "%" inside one is plain text.
std::string ReasonLocalizer::fill(std::string_view translation, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(translation.size() + 16);
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < translation.size()) {
    if (translation[i] != '%') {
      out += translation[i++];
      continue;
    }
    if (i + 1 < translation.size() && translation[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    auto spec = readSpecifier(translation, i);
    if (!spec) {
      out += '%';
      ++i;
      continue;
    }
    std::size_t index = 0;
    if (spec->position) {
      index = *spec->position;  // 1-based; 0 names nothing
    } else {
      // Only placeholders without a position advance the counter: "%2$@ %@" with the values a, b
      // gives "b a".
      index = ++next;
    }
    if (index >= 1 && index <= values.size()) out += values[index - 1];
    i += spec->length;
  }
  return out;
}

const ReasonLocalizer& sharedReasonLocalizer() {
  // Each built once, on first use. A run shows one language; a test that shows both gets the one in force.
  if (currentDisplayLanguage() == DisplayLanguage::English) {
    static const ReasonLocalizer english(englishStringTable());
    return english;
  }
  // Japanese is the source language: its table maps every text to itself.
  static const ReasonLocalizer japanese;
  return japanese;
}

}  // namespace koravo
