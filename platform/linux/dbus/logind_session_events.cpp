/*
 * Signals from logind become calls to the three handlers. The first observe() subscribes to the
 * manager's sleep signal, looks up the session of this process, subscribes to its property changes
 * and reads its current Active value. After that Qt calls the two slots as signals arrive, which
 * needs a running event loop. active_ holds the last known state, so that only a step from
 * inactive to active is reported.
 */
#include "platform/linux/dbus/logind_session_events.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <unistd.h>

namespace koravo {

namespace {
// Info lines of this category are off unless QT_LOGGING_RULES asks for them.
Q_LOGGING_CATEGORY(sessionLog, "com.brenwick.koravovoice.Session", QtWarningMsg)
}  // namespace

LogindSessionEvents::LogindSessionEvents(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {}

void LogindSessionEvents::observe(Handlers handlers) {
  handlers_ = std::move(handlers);
  // Later calls only swap the handlers; the subscriptions are made once and use whichever handlers
  // are current.
  if (!connected_) connectSignals();
}

void LogindSessionEvents::reportUnavailable(const QString& reason, bool matters) {
  // Only the first reason is kept and logged.
  if (!unavailable_.isEmpty()) return;
  unavailable_ = reason;
  if (matters) {
    qCWarning(sessionLog).noquote() << "sleep, wake and session changes are not observed:" << reason;
  } else {
    qCInfo(sessionLog).noquote() << "sleep, wake and session changes are not observed:" << reason;
  }
}

void LogindSessionEvents::connectSignals() {
  // Set before anything can fail, so a failed attempt is not repeated by a later observe().
  connected_ = true;
  const QString service = QString::fromLatin1(kService);
  if (!connection_.isConnected()) {
    // No system bus is a container or a bare test display, not a desktop that sleeps: not worth a warning.
    reportUnavailable(QStringLiteral("no system bus"), false);
    return;
  }
  const auto registered = connection_.interface()->isServiceRegistered(service);
  if (!registered.isValid() || !registered.value()) {
    // logind may still be activatable on demand; ask whether the bus knows it at all.
    const QDBusReply<QStringList> activatable = connection_.interface()->call(QStringLiteral("ListActivatableNames"));
    if (!activatable.isValid() || !activatable.value().contains(service)) {
      reportUnavailable(QStringLiteral("systemd-logind is not on the system bus"), true);
      return;
    }
  }
  // Subscribed ahead of the session lookup, so sleep and wake still arrive when that lookup fails.
  connection_.connect(service, QString::fromLatin1(kManagerPath), QString::fromLatin1(kManagerInterface),
                      QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));

  auto call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kManagerPath),
                                             QString::fromLatin1(kManagerInterface), QStringLiteral("GetSessionByPID"));
  // GetSessionByPID takes an unsigned 32-bit integer; a signed pid_t would be sent with another
  // type and not match.
  call << static_cast<uint>(::getpid());
  const QDBusReply<QDBusObjectPath> session = connection_.call(call, QDBus::Block, 3000);
  if (!session.isValid()) {
    reportUnavailable(QStringLiteral("this process belongs to no login session: ") + session.error().message(), true);
    return;
  }
  sessionPath_ = session.value().path();
  // Subscribed before the value is read, so that a change happening in between is not lost.
  connection_.connect(service, sessionPath_, QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
  auto get = QDBusMessage::createMethodCall(service, sessionPath_, QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("Get"));
  get << QString::fromLatin1(kSessionInterface) << QStringLiteral("Active");
  const QDBusReply<QDBusVariant> active = connection_.call(get, QDBus::Block, 3000);
  // Without an answer active_ keeps its initial true, so nothing is reported until the session has
  // first been seen inactive.
  if (active.isValid()) active_ = active.value().variant().toBool();
}

void LogindSessionEvents::prepareForSleep(bool start) {
  // logind sends true just before the machine sleeps and false after it has woken.
  const auto& handler = start ? handlers_.willSleep : handlers_.didWake;
  if (handler) handler();
}

void LogindSessionEvents::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                   const QStringList& invalidated) {
  // PropertiesChanged covers every interface of the session object; the others are of no interest
  // here.
  if (interface != QLatin1String(kSessionInterface)) return;
  bool nowActive = active_;
  if (changed.contains(QStringLiteral("Active"))) {
    nowActive = changed.value(QStringLiteral("Active")).toBool();
  } else if (invalidated.contains(QStringLiteral("Active"))) {
    // An invalidated property is announced by name only, so its value has to be fetched. If that
    // fails, the old state stands.
    auto get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), sessionPath_,
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kSessionInterface) << QStringLiteral("Active");
    const QDBusReply<QDBusVariant> active = connection_.call(get, QDBus::Block, 3000);
    if (!active.isValid()) return;
    nowActive = active.value().variant().toBool();
  } else {
    return;
  }
  // Going from active to inactive and back fires once, at the return; a repeated "active" fires
  // nothing.
  const bool becameActive = nowActive && !active_;
  // Stored before the handler runs, so that a signal handled during that call is compared with the
  // new state.
  active_ = nowActive;
  if (becameActive && handlers_.sessionDidBecomeActive) handlers_.sessionDidBecomeActive();
}

}  // namespace koravo
