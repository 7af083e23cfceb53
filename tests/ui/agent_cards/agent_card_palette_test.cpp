#include "ui/agent_cards/agent_card_palette.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/attachment_kind.h"
#include "ui/agent_cards/avatar.h"
#include "ui/agent_cards/run_state_label.h"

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
    test::ScopedCardLocale scoped(c.language, c.locale);
    EXPECT_EQ(AgentCardPalette::labelWidth(), c.labelWidth);
    EXPECT_EQ(AgentCardPalette::timeWidth(), c.timeWidth);
  }
}

TEST(AttachmentKind, OnlyABareFileNameIsAnAttachment) {
  struct Case {
    std::string text;
    std::optional<AttachmentKind> kind;
  };
  const Case cases[] = {
      {"IMG_0001.HEIC", AttachmentKind::photo},
      {"photo.jpeg", AttachmentKind::photo},
      {"clip.webp", AttachmentKind::photo},
      {"movie.MOV", AttachmentKind::video},
      {"voice.M4A", AttachmentKind::audio},
      {"memo.wav", AttachmentKind::audio},
      {"report.pdf", AttachmentKind::file},
      {"a.tar.gz", AttachmentKind::file},  // only the last extension counts
      {"資料.docx", AttachmentKind::file},
      {"my report.pdf", std::nullopt},  // white space
      {"dir/report.pdf", std::nullopt},
      {"report.p", std::nullopt},       // one-letter extension
      {"report.pdfxyz", std::nullopt},  // six letters
      {"report.pd-f", std::nullopt},
      {".pdf", std::nullopt},
      {"report.", std::nullopt},
      {"report.pdf\n", std::nullopt},
      {"了解です", std::nullopt},
      {"", std::nullopt},
      {std::string(80, 'a') + ".png", AttachmentKind::photo},
      {std::string(81, 'a') + ".png", std::nullopt},
      {std::string(80, 'x').replace(0, 3, "写") + ".png", AttachmentKind::photo},  // characters, not bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(attachmentKind(c.text), c.kind);
  }
}

TEST(AttachmentKind, LabelGivesTheSymbolAndTheLocalizedWord) {
  struct Case {
    const char* text;
    Icon symbol;
    const char* japanese;
    const char* english;
  };
  const Case cases[] = {{"IMG_0001.HEIC", Icon::image, "写真", "Photo"},
                        {"a.mp4", Icon::video, "動画", "Video"},
                        {"voice.M4A", Icon::audioLines, "音声", "Audio"},
                        {"report.pdf", Icon::paperclip, "ファイル", "File"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const auto& [language, expected] :
         {std::pair{DisplayLanguage::Japanese, c.japanese}, std::pair{DisplayLanguage::English, c.english}}) {
      test::ScopedCardLocale scoped(language, "ja_JP");
      const auto label = attachmentLabel(c.text);
      ASSERT_TRUE(label.has_value());
      EXPECT_EQ(label->symbol, c.symbol);
      EXPECT_EQ(label->label, expected);
    }
  }
  EXPECT_FALSE(attachmentLabel("see report.pdf").has_value());
}

TEST(RunStateLabel, KnownStatesHaveWordsAndOthersPassThrough) {
  struct Case {
    const char* state;
    const char* japanese;
    const char* english;
  };
  const Case cases[] = {
      {"success", "成功", "Succeeded"},
      {"failure", "失敗", "Failed"},
      {"timed_out", "失敗", "Failed"},
      {"startup_failure", "失敗", "Failed"},
      {"in_progress", "実行中", "Running"},
      {"queued", "待ち", "Queued"},
      {"waiting", "待ち", "Queued"},
      {"pending", "待ち", "Queued"},
      {"cancelled", "取り消し", "Cancelled"},
      {"skipped", "飛ばした", "Skipped"},
      {"SUCCESS", "SUCCESS", "SUCCESS"},
      {"neutral", "neutral", "neutral"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    {
      test::ScopedCardLocale scoped(DisplayLanguage::Japanese, "ja_JP");
      EXPECT_EQ(runStateLabel(c.state), c.japanese);
    }
    test::ScopedCardLocale scoped(DisplayLanguage::English, "en_US");
    EXPECT_EQ(runStateLabel(c.state), c.english);
  }
}

TEST(Avatar, InitialIsTheFirstCharacterInsideQuotesUpperCased) {
  struct Case {
    std::string name;
    const char* initial;
  };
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
