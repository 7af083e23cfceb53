/*
 * Pins the colours and column widths of the card palette, and the initial that an avatar derives
 * from a name. Most checks are tables of inputs and expected values, run row by row. The widths
 * can be asked for with explicit arguments or from the current card locale, and both ways must
 * agree. Avatars are likewise checked through the static function and through a built widget.
 */
#include "ui/agent_cards/agent_card_palette.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/avatar.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(AgentCardPalette, ColoursAreWhiteAtTheirOpacitiesAndOneAmberAccent) {
  struct Case {
    const QColor& colour;
    double opacity;
  };
  const Case cases[] = {{AgentCardPalette::text(), 1.0},     {AgentCardPalette::secondary(), 0.62},
                        {AgentCardPalette::tertiary(), 0.4}, {AgentCardPalette::fill(), 0.1},
                        {AgentCardPalette::raised(), 0.18},  {AgentCardPalette::stroke(), 0.12}};
  for (const Case& c : cases) {
    // rgb() leaves the opacity out, so it is checked separately. The tolerance allows for 8-bit
    // rounding: 0.62 becomes 158/255, about 0.6196.
    EXPECT_EQ(c.colour.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(c.colour.alphaF(), c.opacity, 0.005);
  }
  const QColor amber = AgentCardPalette::accent();
  EXPECT_NEAR(amber.redF(), 1.0, 0.005);
  EXPECT_NEAR(amber.greenF(), 0.72, 0.005);
  EXPECT_NEAR(amber.blueF(), 0.35, 0.005);
  EXPECT_EQ(amber.alpha(), 255);
}

TEST(AgentCardPalette, WidthsFollowTheDisplayLanguageAndTheLocalesHourStyle) {
  struct Case {
    DisplayLanguage language;
    const char* locale;
    double labelWidth;
    double timeWidth;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "en_US", 28, 40},  // Japanese whatever the locale
      {DisplayLanguage::Japanese, "ja_JP", 28, 40}, {DisplayLanguage::English, "en_US", 46, 62},  // 12-hour clock
      {DisplayLanguage::English, "en_GB", 46, 40},                                                // 24-hour clock
      {DisplayLanguage::English, "ja_JP", 46, 40},  {DisplayLanguage::English, "ko_KR", 46, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(AgentCardPalette::labelWidthFor(c.language), c.labelWidth);
    EXPECT_EQ(AgentCardPalette::timeWidthFor(c.language, c.locale), c.timeWidth);
    // Has to stay alive through the two calls below, which take no arguments and depend on the
    // locale set here.
    test::ScopedCardLocale scoped(c.language, c.locale);
    EXPECT_EQ(AgentCardPalette::labelWidth(), c.labelWidth);
    EXPECT_EQ(AgentCardPalette::timeWidth(), c.timeWidth);
  }
}

TEST(Avatar, InitialIsTheFirstCharacterInsideQuotesUpperCased) {
  struct Case {
    std::string name;
    const char* initial;
  };
  // Blanks and quotes are both peeled off: the fourth name loses its outer spaces, then the double
  // and the single quotes, leaving dave and so D. A name with nothing left gives an empty initial.
  const Case cases[] = {
      {"alice", "A"},
      {"\"bob\"", "B"},
      {"'carol'", "C"},
      {"  \"'dave'\" ", "D"},
      {"山田 太郎", "山"},
      {"ébène", "É"},
      {"", ""},
      {"\"\"", ""},
      {"   ", ""},
      {"👩‍💻 dev", "👩‍💻"},  // one user-perceived character, not a code point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Avatar::initial(c.name).toStdString(), c.initial);
    Avatar avatar(c.name, 26);
    EXPECT_EQ(avatar.size(), QSize(26, 26));
    EXPECT_EQ(avatar.shownInitial().toStdString(), c.initial);
  }
  Avatar named("'mika'", 30);
  test::saveBlockScreenshot(named, "avatar");
  Avatar empty("", 30);
  test::saveBlockScreenshot(empty, "avatar_empty");
}

}  // namespace
}  // namespace koravo
