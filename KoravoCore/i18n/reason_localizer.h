// Translates texts that were finished at run time (a reason with a status code or a count in it) by
// matching them against the string table's keys that have printf-style placeholders.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace koravo {

class ReasonLocalizer {
 public:
  enum class Hole { String, Number };

  struct Template {
    std::shared_ptr<const icu::RegexPattern> regex;
    int weight = 0;  // literal characters of the key
    std::string translation;
  };

  // An empty table gives a localizer that returns every text unchanged.
  ReasonLocalizer() = default;
  explicit ReasonLocalizer(const std::unordered_map<std::string, std::string>& table);

  // The translation of a finished text, or the text itself when nothing matches.
  std::string localize(std::string_view text) const;

  // Puts `values` into the placeholders of `translation`: one without a position takes the next value,
  // "%N$…" takes value N; a missing value inserts nothing.
  static std::string fill(std::string_view translation, const std::vector<std::string>& values);

  const std::vector<Template>& templates() const { return templates_; }

 private:
  std::unordered_map<std::string, std::string> exact_;
  std::vector<Template> templates_;
};

// The localizer of the display language in force, built from that language's table on first use. The
// application fixes its language at start-up (a change shows at the next launch), so it only ever uses one.
const ReasonLocalizer& sharedReasonLocalizer();

}  // namespace koravo
