// Shared pieces of the voice-launch tests: saved links, a scripted language model and the loop that lets
// queued resumptions run between steps of virtual time.
#pragma once

#include "app/launch/voice_launch_controller.h"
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
class ScriptedModel final : public VoiceLaunchController::LinkChoiceModel {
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

  QCoro::Task<nlohmann::json> generate(nlohmann::json schema, std::string instructions, std::string prompt,
                                       CancellationToken cancel) override {
    calls.push_back({schema, instructions, prompt, cancel});
    if (replies_.empty()) throw std::runtime_error("no scripted reply");
    Reply reply = replies_.front();
    replies_.pop_front();
    if (reply.delay > Duration::zero()) {
      const bool slept = co_await sleepFor(scheduler_, reply.delay, cancel);
      if (!slept) throw std::runtime_error("cancelled");
    }
    if (reply.fails) throw std::runtime_error("HTTP 500");
    co_return reply.answer;
  }

  std::vector<Call> calls;

 private:
  Scheduler& scheduler_;
  std::deque<Reply> replies_;
};

}  // namespace koravo::test
