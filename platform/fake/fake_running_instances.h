// Running copies as a test lists them; records activations and what this process published.
#pragma once

#include "platform/ports/running_instances.h"

namespace koravo::fake {

// Answers from the values a test sets and notes what was asked of it. Publishing stores the
// identifier and the handler, which the test can run through `onActivate`; the socket is offered
// only once a publish has succeeded.
class FakeRunningInstances final : public RunningInstances {
 public:
  std::vector<RunningApplication> running;
  RunningApplication self{.pid = 1000, .bundleIdentifier = "com.brenwick.koravovoice.dev", .launchDate = {},
                          .terminated = false, .address = {}};
  std::vector<pid_t> activated;
  std::optional<std::string> published;
  std::function<void()> onActivate;
  bool publishSucceeds = true;
  // What activate() answers.
  bool answers = true;
  std::optional<int> socket;

  // The requested identifiers are ignored, so the test itself must list only what should match.
  std::vector<RunningApplication> runningApplications(const std::vector<std::string>&) override { return running; }
  RunningApplication currentApplication() override { return self; }
  bool activate(const RunningApplication& application) override {
    // Recorded even when `answers` is false.
    activated.push_back(application.pid);
    return answers;
  }
  bool publish(const std::string& bundleIdentifier, std::function<void()> handler) override {
    // A refused publish leaves an earlier identifier and handler in place.
    if (!publishSucceeds) return false;
    published = bundleIdentifier;
    onActivate = std::move(handler);
    return true;
  }
  std::optional<int> publishedSocket() const override { return published ? socket : std::nullopt; }
};

}  // namespace koravo::fake
