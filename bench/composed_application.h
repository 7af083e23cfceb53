// The application composed in the bench's own process over the fake platform, its state in a private
// folder, for the benches that open its windows offscreen and drive it as an MCP client does.
#pragma once

#include "KoravoCore/settings/settings_keys.h"
#include "bench/offscreen_application.h"
#include "koravo-voice/application.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "platform/linux/qt/qt_scheduler.h"
#include "tests/support/private_stores.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace koravo::bench {

class ComposedApplication {
 public:
  // `name` tells the private folder and stores apart; `seed` fills the stores, onboarding done, before
  // the application is made over them.
  template <typename Seed>
  ComposedApplication(const std::string& name, Seed seed, ApplicationOverrides overrides = {}) {
    offscreenApplication();
    std::string pattern = "/tmp/kv" + name + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    stores_ = std::make_unique<test::PrivateStores>(platform_, folder_, name + ".bench." + std::to_string(getpid()) + "." +
                                                                            std::to_string(++instances_));
    stores_->store->set(settings_keys::onboardingCompleted, DefaultsValue(true));
    seed(*stores_);
    app_ = std::make_unique<Application>(platform_, updater_, reports_, stores_->stores(), std::move(overrides));
  }
  ~ComposedApplication() {
    app_.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    stores_.reset();
    std::filesystem::remove_all(folder_);
  }
  ComposedApplication(const ComposedApplication&) = delete;
  ComposedApplication& operator=(const ComposedApplication&) = delete;

  Application& app() { return *app_; }
  test::PrivateStores& stores() { return *stores_; }
  std::string socketPath() const { return stores_->stores().mcpSocketPath; }

 private:
  static inline int instances_ = 0;
  std::filesystem::path folder_;
  QtScheduler scheduler_;
  fake::FakePlatform platform_{scheduler_};
  fake::FakeSoftwareUpdater updater_;
  fake::FakeMetricReports reports_;
  std::unique_ptr<test::PrivateStores> stores_;
  std::unique_ptr<Application> app_;
};

}  // namespace koravo::bench
