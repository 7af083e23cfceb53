/*
 * Builds styled text as a list of runs and compares two such texts independently of how they were
 * split. Construction and appending store runs exactly as given; only the comparison normalises
 * them, on temporary copies, so runs() still shows the original split.
 */
#include "KoravoCore/agent/agent_block_attributed_string.h"

#include "KoravoCore/text/canonical_equivalence.h"

#include <utility>

namespace koravo {
namespace {

// Adjacent runs of the same attributes joined, empty runs left out.
std::vector<AttributedString::Run> coalesced(const std::vector<AttributedString::Run>& runs) {
  std::vector<AttributedString::Run> out;
  for (const auto& run : runs) {
    // Skipping before the join check lets the neighbours of an empty run meet: plain "ab", strong
    // "", plain "c" become one plain run "abc".
    if (run.text.empty()) continue;
    if (!out.empty() && out.back().attributes == run.attributes) {
      out.back().text += run.text;
    } else {
      out.push_back(run);
    }
  }
  return out;
}

}  // namespace

AttributedString::AttributedString(std::string text) { runs_.push_back({std::move(text), {}}); }

void AttributedString::append(std::string text) { runs_.push_back({std::move(text), {}}); }

void AttributedString::append(std::string text, Attributes attributes) {
  runs_.push_back({std::move(text), std::move(attributes)});
}

std::string AttributedString::characters() const {
  std::string out;
  for (const auto& run : runs_) out += run.text;
  return out;
}

bool AttributedString::empty() const {
  // Appending keeps empty runs, so a non-empty list does not yet mean there is text.
  for (const auto& run : runs_) {
    if (!run.text.empty()) return false;
  }
  return true;
}

bool operator==(const AttributedString& a, const AttributedString& b) {
  const auto left = coalesced(a.runs_);
  const auto right = coalesced(b.runs_);
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i].attributes != right[i].attributes) return false;
    // Joining first matters here: "e" and a combining acute accent in two runs of equal attributes
    // form one text, which can then match a single "é".
    if (!text::canonicallyEquivalent(left[i].text, right[i].text)) return false;
  }
  return true;
}

}  // namespace koravo
