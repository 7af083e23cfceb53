// Running copies of the application on the D-Bus session bus: each copy owns the well-known name of its
// bundle identifier and answers "Activate" on its application object, which brings it to the front.
#pragma once

#include "platform/ports/running_instances.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

namespace koravo {

class DBusRunningInstances final : public RunningInstances {
 public:
  static constexpr const char* kObjectPath = "/Application";
  static constexpr const char* kInterface = "com.brenwick.koravovoice.Application";

  explicit DBusRunningInstances(QDBusConnection connection = QDBusConnection::sessionBus());
  ~DBusRunningInstances() override;

  std::vector<RunningApplication> runningApplications(const std::vector<std::string>& bundleIdentifiers) override;
  RunningApplication currentApplication() override;
  bool activate(const RunningApplication& application) override;
  bool publish(const std::string& bundleIdentifier, std::function<void()> onActivate) override;
  std::optional<int> publishedSocket() const override;

  // When the process started, from /proc (none when it cannot be read).
  static std::optional<WallTime> processStartTime(pid_t pid);

 private:
  QDBusConnection connection_;
  std::unique_ptr<QObject> adaptor_;
  std::optional<std::string> published_;
};

}  // namespace koravo
