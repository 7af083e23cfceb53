/*
 * Checks the short words and symbols shown for a message that is only a file name and for the
 * state of a run. Each test walks a table and compares the result with a fixed kind or word. The
 * words depend on the process-wide display language, so the label tests set it through a scoped
 * guard before each call and read the label while the guard is alive. The kind tests need no
 * language.
 */
#include "KoravoCore/agent/attachment_kind.h"
#include "KoravoCore/agent/run_state_label.h"
#include "KoravoCore/i18n/strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace koravo {
namespace card_labels_test {

// Holds a display language for one block. The language is state shared with the other tests, so it
// must return to its earlier value however the block ends, including the early return of a failed
// ASSERT.
class ScopedLanguage {
 public:
  // The member is initialised before the body runs, so before_ holds the language from before the
  // switch.
  explicit ScopedLanguage(DisplayLanguage language) : before_(currentDisplayLanguage()) {
    setCurrentDisplayLanguage(language);
  }
  ~ScopedLanguage() { setCurrentDisplayLanguage(before_); }
  // A copy would restore the language a second time, perhaps after another guard had set a new
  // one.
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  DisplayLanguage before_;
};

// The whole text has to be one name with an extension of two letters or more. The upper-case cases
// show that the extension is matched without regard to case. A well-formed but unlisted extension,
// such as docx, falls back to file. With a .png ending, 80 letters before the dot pass and 81 do
// not.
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
    // Both languages run in one pass per text. The guard lives inside the loop body, so Japanese
    // is undone before English is set.
    for (const auto& [language, expected] :
         {std::pair{DisplayLanguage::Japanese, c.japanese}, std::pair{DisplayLanguage::English, c.english}}) {
      ScopedLanguage scoped(language);
      const auto label = attachmentLabel(c.text);
      ASSERT_TRUE(label.has_value());
      EXPECT_EQ(label->symbol, c.symbol);
      EXPECT_EQ(label->label, expected);
    }
  }
  // One word in front of the name is enough to make the text an ordinary message with no label.
  EXPECT_FALSE(attachmentLabel("see report.pdf").has_value());
}

// States match by exact spelling: success is translated, while SUCCESS comes back unchanged.
// Unknown and empty states are returned as they are, so a new state still shows something. Several
// states share a word, as queued, waiting and pending do.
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
      ScopedLanguage scoped(DisplayLanguage::Japanese);
      EXPECT_EQ(runStateLabel(c.state), c.japanese);
    }
    // The inner block has already put the starting language back, so this guard saves that one and
    // not Japanese.
    ScopedLanguage scoped(DisplayLanguage::English);
    EXPECT_EQ(runStateLabel(c.state), c.english);
  }
}

}  // namespace card_labels_test
}  // namespace koravo
