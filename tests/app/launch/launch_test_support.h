// Shared pieces of the voice-launch tests: saved links, a scripted language model and the loop that lets
// queued resumptions run between steps of virtual time.
#pragma once

#include "app/launch/voice_launch_controller.h"
#include "app/launch/voice_launch_picker.h"
#include "app/support/sleep.h"
#include "tests/support/manual_scheduler.h"

#include <QCoreApplication>

#include <deque>

namespace koravo::test {

inline LinkStore::Link savedLink(std::int64_t id, std::string name, std::vector<std::string> aliases, const std::string& url,
                                 int useCount = 0) {
  return LinkStore::Link{id, std::move(name), std::move(aliases), *WebAddress::parse(url), std::nullopt, useCount};
}

// Runs the queued calls (coroutine resumptions) that are due.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

inline void advance(ManualScheduler& scheduler, Duration by) {
  settle();
  scheduler.advance(by);
  settle();
}

// Answers each question with the next scripted reply, after its delay in virtual time. A cancelled call
// fails, as a real client's aborted request does.
class ScriptedModel final : public LanguageModelPort {
 public:
  struct Reply {
    nlohmann::json answer;
    Duration delay{};
    bool fails = false;
  };
  struct Call {
    nlohmann::json schema;
    std::string instructions;
    std::string prompt;
    CancellationToken cancel;
  };

  ScriptedModel(Scheduler& scheduler, std::vector<Reply> replies)
      : scheduler_(scheduler), replies_(replies.begin(), replies.end()) {}

  bool isRemote() const override { return true; }
  QCoro::Task<std::string> respond(std::string, std::string, CancellationToken) override {
    throw std::logic_error("link resolution asks for structured answers only");
  }
  using LanguageModelPort::generate;
  QCoro::Task<void> generate(GenerableType type, std::string instructions, std::string prompt,
                             CancellationToken cancel) override {
    calls.push_back({nlohmann::json::parse(type.schema.encoded()), instructions, prompt, cancel});
    if (replies_.empty()) throw std::runtime_error("no scripted reply");
    Reply reply = replies_.front();
    replies_.pop_front();
    if (reply.delay > Duration::zero()) {
      const bool slept = co_await sleepFor(scheduler_, reply.delay, cancel);
      if (!slept) throw CancellationError();
    }
    if (reply.fails) throw std::runtime_error("HTTP 500");
    if (!type.build(JSONValue::parse(reply.answer.dump()))) throw std::runtime_error("the answer does not fit");
  }

  std::vector<Call> calls;

 private:
  Scheduler& scheduler_;
  std::deque<Reply> replies_;
};

// A picker panel that records what it shows; tests click through its callbacks.
class RecordingPanel final : public LaunchPickerPanel {
 public:
  void show(const std::vector<VoiceLaunchController::Choice>& c, std::function<void(std::string)> select,
            std::function<void()> cancel) override {
    choices = c;
    onSelect = std::move(select);
    onCancel = std::move(cancel);
    visible = true;
    ++shows;
  }
  void hide() override { visible = false; }
  void setAcceptsMouse(bool accepts) override { acceptsMouse = accepts; }

  std::vector<VoiceLaunchController::Choice> choices;
  std::function<void(std::string)> onSelect;
  std::function<void()> onCancel;
  bool visible = false;
  bool acceptsMouse = false;
  int shows = 0;
};

}  // namespace koravo::test
