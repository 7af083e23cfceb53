// Sleep, wake and session activity from systemd-logind over the system bus: the manager's
// PrepareForSleep signal and the Active property of this process's session. Without logind nothing ever
// fires, which is said once in the log.
#pragma once

#include "platform/ports/session_events.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace koravo {

class LogindSessionEvents final : public QObject, public SessionEvents {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.freedesktop.login1";
  static constexpr const char* kManagerPath = "/org/freedesktop/login1";
  static constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
  static constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

  explicit LogindSessionEvents(QDBusConnection connection = QDBusConnection::systemBus(),
                               QObject* parent = nullptr);

  void observe(Handlers handlers) override;

  // What could not be observed, for the log line and tests; empty when everything is watched.
  const QString& unavailableReason() const { return unavailable_; }
  const QString& sessionPath() const { return sessionPath_; }

 private slots:
  void prepareForSleep(bool start);
  void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void connectSignals();
  // Warns only where a logind could be expected; otherwise the line is an info line of the category.
  void reportUnavailable(const QString& reason, bool matters);

  QDBusConnection connection_;
  Handlers handlers_;
  bool connected_ = false;
  bool active_ = true;
  QString sessionPath_;
  QString unavailable_;
};

}  // namespace koravo
