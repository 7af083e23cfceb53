// An updater a test drives by hand: it records starts and checks, and tells its observers whatever the
// test sets.
#pragma once

#include "platform/ports/software_updater.h"

#include <vector>

namespace koravo::fake {

class FakeSoftwareUpdater final : public SoftwareUpdater {
 public:
  int starts = 0;
  int checks = 0;
  // Whether the updater accepts a change of its automatic checks.
  bool acceptsAutomaticChecks = true;

  void start() override { ++starts; }
  bool started() const override { return starts > 0; }
  bool canCheckForUpdates() const override { return canCheck_; }
  bool automaticallyChecksForUpdates() const override { return automatic_; }
  void setAutomaticallyChecksForUpdates(bool value) override {
    if (acceptsAutomaticChecks) automatic_ = value;
    for (const auto& o : observers_) if (o.automaticallyChecksForUpdates) o.automaticallyChecksForUpdates(automatic_);
  }
  void checkForUpdates() override { ++checks; }
  void observe(Observer observer) override {
    if (observer.canCheckForUpdates) observer.canCheckForUpdates(canCheck_);
    if (observer.automaticallyChecksForUpdates) observer.automaticallyChecksForUpdates(automatic_);
    observers_.push_back(std::move(observer));
  }

  // The updater's own change of whether a check may start (a check began or ended).
  void setCanCheck(bool value) {
    canCheck_ = value;
    for (const auto& o : observers_) if (o.canCheckForUpdates) o.canCheckForUpdates(value);
  }
  void setAutomatic(bool value) {
    automatic_ = value;
    for (const auto& o : observers_) if (o.automaticallyChecksForUpdates) o.automaticallyChecksForUpdates(value);
  }

 private:
  bool canCheck_ = false;
  bool automatic_ = false;
  std::vector<Observer> observers_;
};

}  // namespace koravo::fake
