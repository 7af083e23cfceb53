#include "app/launch/voice_launch_picker.h"

#include "tests/app/launch/launch_test_support.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using VoiceLaunchController::Choice;

using test::RecordingPanel;

const std::vector<Choice> kChoices = {{"3", "設計書", "https://docs.example.com/design"},
                                      {"2", "Notion", "https://www.notion.so/"}};

class Picker : public ::testing::Test {
 public:
  Picker() {
    auto p = std::make_unique<RecordingPanel>();
    panel_ = p.get();
    picker_ = std::make_unique<VoiceLaunchPicker>(std::move(p), scheduler_);
  }

  // Opens a question whose answers are collected.
  void open() {
    picker_->show([this](std::optional<std::string> id) { answers_.push_back(std::move(id)); }, kChoices);
  }

  test::ManualScheduler scheduler_;
  std::vector<std::optional<std::string>> answers_;  // outlives the picker, which answers on destruction
  RecordingPanel* panel_ = nullptr;
  std::unique_ptr<VoiceLaunchPicker> picker_;
};

TEST_F(Picker, EveryWayOutAnswersExactlyOnce) {
  struct Way {
    const char* name;
    std::function<void(Picker&)> act;
    std::optional<std::string> answer;
  };
  const Way ways[] = {
      {"row click", [](Picker& t) { t.panel_->onSelect("2"); }, "2"},
      {"close button", [](Picker& t) { t.panel_->onCancel(); }, std::nullopt},
      {"Esc from the session", [](Picker& t) { t.picker_->finish(std::nullopt); }, std::nullopt},
      {"time-out", [](Picker& t) { t.scheduler_.advance(20s); }, std::nullopt},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    answers_.clear();
    open();
    EXPECT_TRUE(panel_->visible);
    EXPECT_TRUE(panel_->acceptsMouse);
    EXPECT_EQ(panel_->choices, kChoices);
    way.act(*this);
    // A second click on the fading panel, a late finish or time-out change nothing.
    panel_->onSelect("3");
    picker_->finish("3");
    scheduler_.advance(30s);
    EXPECT_EQ(answers_, (std::vector<std::optional<std::string>>{way.answer}));
    EXPECT_FALSE(panel_->visible);
    EXPECT_FALSE(panel_->acceptsMouse);
    EXPECT_FALSE(picker_->isOpen());
    EXPECT_EQ(scheduler_.pendingCount(), 0U);
  }
}

TEST_F(Picker, TheTimeOutIsTwentySecondsAndRestartsForEachQuestion) {
  open();
  scheduler_.advance(19999ms);
  EXPECT_TRUE(answers_.empty());
  picker_->finish(std::nullopt);
  // The first timer was cancelled: it does not close the second question at its old due time.
  open();
  scheduler_.advance(19s);
  EXPECT_EQ(answers_.size(), 1U);
  EXPECT_TRUE(picker_->isOpen());
  scheduler_.advance(1s);
  EXPECT_EQ(answers_.size(), 2U);
  EXPECT_FALSE(picker_->isOpen());
}

TEST_F(Picker, AskClosesAnEarlierQuestionAndAwaitsTheAnswer) {
  open();
  std::optional<std::optional<std::string>> asked;
  auto task = [](VoiceLaunchPicker& p, std::optional<std::optional<std::string>>& out) -> QCoro::Task<void> {
    out = co_await p.ask(kChoices);
  }(*picker_, asked);
  // The earlier question was answered with nothing before the new one was shown.
  EXPECT_EQ(answers_, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(panel_->shows, 2);
  panel_->onSelect("3");
  test::settle();
  EXPECT_EQ(asked, std::optional<std::optional<std::string>>(std::optional<std::string>("3")));
}

TEST_F(Picker, AStalePickerIgnoresLateClicksAndTimers) {
  open();
  auto onSelect = panel_->onSelect;
  picker_.reset();  // answers the open question with nothing
  EXPECT_EQ(answers_, (std::vector<std::optional<std::string>>{std::nullopt}));
  scheduler_.advance(30s);
  // The panel belonged to the picker; the saved callback only holds it weakly.
  onSelect("2");
  EXPECT_EQ(answers_.size(), 1U);
}

}  // namespace
}  // namespace koravo
