// Desktop notifications through org.freedesktop.Notifications on the session bus. The service shows
// them on its own, so they stay after the application has ended. Each call waits for the service at
// most kCallTimeout (twice: its capabilities, then the message); where no service runs nothing is shown
// and the debug log says so once. Callable from any thread.
#pragma once

#include "platform/ports/desktop_notifier.h"

#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <chrono>

namespace koravo {

class DBusDesktopNotifier final : public DesktopNotifier {
 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";
  static constexpr std::chrono::milliseconds kCallTimeout{250};

  // `applicationName` and `desktopEntry` tell the service whose message it is; the icon is the
  // application's installed one.
  DBusDesktopNotifier(QString applicationName, QString desktopEntry,
                      QDBusConnection connection = QDBusConnection::sessionBus());

  bool notify(const std::string& summary, const std::string& body) override;

 private:
  void reportUnavailable(const QString& reason);

  const QString applicationName_;
  const QString desktopEntry_;
  QDBusConnection connection_;
  std::atomic<bool> reported_{false};
};

}  // namespace koravo
