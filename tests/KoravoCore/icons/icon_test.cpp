/*
 * Checks the two-way mapping between Icon values and their text names: the spelling, the
 * uniqueness of each name and the refusal of near misses.
 */
#include "KoravoCore/icons/icon.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace koravo {
namespace {

TEST(Icon, rawValueIsTheKebabCaseName) {
  // A trailing digit forms its own hyphenated part, so undo2 becomes "undo-2".
  const std::pair<Icon, std::string_view> cases[] = {
      {Icon::mic, "mic"},
      {Icon::textCursorInput, "text-cursor-input"},
      {Icon::undo2, "undo-2"},
      {Icon::bookA, "book-a"},
      {Icon::x, "x"},
      {Icon::trash2, "trash-2"},
      {Icon::gitPullRequestDraft, "git-pull-request-draft"},
      {Icon::plug, "plug"},
  };
  for (const auto& [icon, raw] : cases) EXPECT_EQ(rawValue(icon), raw);
}

TEST(Icon, everyCaseRoundTripsThroughItsDistinctRawValue) {
  std::set<std::string_view> seen;
  for (Icon icon : kAllIcons) {
    const auto raw = rawValue(icon);
    ASSERT_FALSE(raw.empty());
    // The second member is false when the name was already in the set, so two icons sharing a name
    // fail here.
    EXPECT_TRUE(seen.insert(raw).second) << raw;
    EXPECT_EQ(iconFromRawValue(raw), icon);
  }
  // This count has to change whenever kAllIcons grows or shrinks.
  EXPECT_EQ(seen.size(), 46u);
}

TEST(Icon, onlyExactRawValuesMatch) {
  for (std::string_view text : {"", "Mic", "textCursorInput", "undo2", "lucide-mic", "mic ", "alarm"}) {
    EXPECT_EQ(iconFromRawValue(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace koravo
