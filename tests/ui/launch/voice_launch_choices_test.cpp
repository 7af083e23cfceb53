/*
 * Drives the voice-launch picker through its real Qt panel: a session is shown with candidates,
 * then ended by a row click, the close button, a finish call or the clock. An ending hides the
 * panel and hands the caller one answer, the chosen id or nothing. The picker owns the panel,
 * while the tests keep a plain pointer to it for clicking and measuring.
 */
#include "ui/launch/voice_launch_choices_panel.h"

#include "tests/app/launch/launch_test_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using VoiceLaunchController::Choice;

// Screenshots of each state land in $KORAVO_ARTIFACT_DIR, else <build>/artifacts.
void saveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::path dir;
  if (const char* a = std::getenv("KORAVO_ARTIFACT_DIR"); a != nullptr && *a != '\0') {
    dir = a;
  } else if (const char* b = std::getenv("KORAVO_TEST_BINARY_DIR"); b != nullptr && *b != '\0') {
    dir = std::filesystem::path(b) / "artifacts";
  } else {
    // With neither variable set, or both empty, the shots go to the system's temporary directory.
    dir = std::filesystem::temp_directory_path() / "koravo-artifacts";
  }
  std::filesystem::create_directories(dir);
  const auto file = dir / (name + ".png");
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(file.string()))) << file;
}

std::vector<Choice> choices(int n) {
  std::vector<Choice> out = {
      {"12", "設計書（最新版）", "https://docs.example.com/design/2026/koravo-voice-launch-picker-with-a-long-address"},
      {"9", "GitHub", "https://github.com/"},
      {"4", "Googleカレンダー", "https://calendar.google.com/calendar/u/0/r"},
  };
  for (int i = static_cast<int>(out.size()); i < n; ++i) {
    out.push_back({std::to_string(100 + i), "リンク " + std::to_string(i), "https://example.com/" + std::to_string(i)});
  }
  // Cuts the list when n is below the three fixed entries: choices(2) gives ids 12 and 9,
  // choices(5) adds 103 and 104.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

QStringList texts(QWidget& root) {
  QStringList out;
  for (auto* label : root.findChildren<QLabel*>()) out << label->text();
  return out;
}

class PickerPanel : public ::testing::Test {
 protected:
  PickerPanel() {
    auto view = std::make_unique<VoiceLaunchChoices>();
    // Taken before the move below empties the unique pointer; it stays valid only as long as the
    // picker keeps the panel.
    view_ = view.get();
    picker_ = std::make_unique<VoiceLaunchPicker>(std::move(view), scheduler_);
  }

  void open(int n) {
    picker_->show([this](std::optional<std::string> id) { answers_.push_back(std::move(id)); }, choices(n));
    // Lets Qt deliver the pending show and layout events, so sizes and positions can be read
    // straight after.
    QCoreApplication::processEvents();
  }

  // Declared before the picker and so destroyed after it, as the picker works on this scheduler.
  test::ManualScheduler scheduler_;
  std::vector<std::optional<std::string>> answers_;  // outlives the picker, which answers on destruction
  VoiceLaunchChoices* view_ = nullptr;
  std::unique_ptr<VoiceLaunchPicker> picker_;
};

TEST_F(PickerPanel, ShowsTheCandidatesInAFloatingPanelThatNeverTakesTheFocus) {
  open(3);
  ASSERT_TRUE(view_->isVisible());
  const Qt::WindowFlags flags = view_->windowFlags();
  for (auto flag : {Qt::Tool, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint,
                    Qt::FramelessWindowHint}) {
    EXPECT_TRUE(flags.testFlag(flag)) << flag;
  }
  EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
  EXPECT_EQ(view_->width(), VoiceLaunchChoices::kWidth);

  const QStringList shown = texts(*view_);
  for (const char* t : {"候補を選んでください", "Escでキャンセルできます。20秒後に自動で閉じます。", "設計書（最新版）",
                        "https://github.com/", "Googleカレンダー"}) {
    EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;
  }
  EXPECT_EQ(view_->closeButton()->accessibleName(), QStringLiteral("キャンセル"));
  const auto rows = view_->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("設計書（最新版）"));
  // Rows keep the given order, top to bottom, within the card's padding.
  EXPECT_LT(rows[0]->y(), rows[1]->y());
  EXPECT_LT(rows[1]->y(), rows[2]->y());
  EXPECT_LE(view_->list()->height(), VoiceLaunchChoices::kListMaxHeight);
  saveScreenshot(*view_, "voice_launch_picker_three_candidates");

  QTest::mouseClick(rows[1], Qt::LeftButton);
  // The second row carries id 9: the answer is the candidate's id, not its position.
  EXPECT_EQ(answers_, (std::vector<std::optional<std::string>>{"9"}));
  EXPECT_FALSE(view_->isVisible());
  EXPECT_TRUE(view_->windowFlags().testFlag(Qt::WindowTransparentForInput));
  // Nothing pending means that a choice also cancels the time-out.
  EXPECT_EQ(scheduler_.pendingCount(), 0U);
}

TEST_F(PickerPanel, ALongListScrollsInsteadOfGrowing) {
  open(12);
  EXPECT_EQ(view_->list()->height(), VoiceLaunchChoices::kListMaxHeight);
  EXPECT_GT(view_->list()->verticalScrollBar()->maximum(), 0);
  const int height = view_->height();
  saveScreenshot(*view_, "voice_launch_picker_scrolling");
  picker_->finish(std::nullopt);
  open(30);
  // 12 and 30 rows give the same panel height, because the list stops growing at its maximum and
  // scrolls.
  EXPECT_EQ(view_->height(), height);
}

TEST_F(PickerPanel, CloseButtonEscAndTimeOutAnswerNothing) {
  open(2);
  QTest::mouseClick(view_->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(view_->isVisible());

  open(2);
  picker_->finish(std::nullopt);  // what the session does when Esc discards the recording
  EXPECT_FALSE(view_->isVisible());

  open(2);
  scheduler_.advance(19s);
  EXPECT_TRUE(view_->isVisible());
  saveScreenshot(*view_, "voice_launch_picker_before_time_out");
  // 19 + 1 = 20 seconds, the time the panel's own text promises.
  scheduler_.advance(1s);
  EXPECT_FALSE(view_->isVisible());
  // Three sessions, three empty answers: the button, the finish call and the time-out each report
  // exactly once.
  EXPECT_EQ(answers_, (std::vector<std::optional<std::string>>(3, std::nullopt)));
}

}  // namespace
}  // namespace koravo
