// The desktop's notification service played by the test: org.freedesktop.Notifications on the session
// bus, on a connection and a thread of its own (so a caller that blocks the test's main thread still
// reaches it). It keeps every message it is handed; a silent one never answers.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <string>
#include <vector>

namespace koravo::test {

// Answers notification calls that arrive over D-Bus and records what each one carried.
// FakeNotificationService creates the receiving object, moves it to a worker thread and then
// exports it, so QtDBus runs the slots there while the test reads copies through shown(). The
// record list is what both threads touch, and a mutex guards it.
struct ShownNotification {
  std::string application;
  std::string icon;
  std::string summary;
  std::string body;
  std::string desktopEntry;
  // Stays -1 when the call has no urgency hint, so a missing hint is not mistaken for urgency 0.
  int urgency = -1;
  int expireTimeout = -2;
};

class NotificationServiceObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  NotificationServiceObject(QStringList capabilities, bool silent)
      : capabilities_(std::move(capabilities)), silent_(silent) {}

  std::vector<ShownNotification> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 public slots:
  Q_SCRIPTABLE QStringList GetCapabilities() {
    // A delayed reply makes QtDBus drop the return value, and nothing sends one later, so the
    // caller waits until its own timeout.
    if (silent_) setDelayedReply(true);
    return capabilities_;
  }
  Q_SCRIPTABLE uint Notify(const QString& application, uint /*replaces*/, const QString& icon, const QString& summary,
                           const QString& body, const QStringList& /*actions*/, const QVariantMap& hints,
                           int expireTimeout) {
    // Only the reply is withheld: a silent service still records the message below.
    if (silent_) setDelayedReply(true);
    std::lock_guard lock(mutex_);
    shown_.push_back({application.toStdString(), icon.toStdString(), summary.toStdString(), body.toStdString(),
                      hints.value(QStringLiteral("desktop-entry")).toString().toStdString(),
                      hints.contains(QStringLiteral("urgency")) ? hints.value(QStringLiteral("urgency")).toInt() : -1,
                      expireTimeout});
    // The id is the count after the append: 1 for the first message, 2 for the second, so not 0.
    // The replaces id is ignored, and a replacement adds a record.
    return static_cast<uint>(shown_.size());
  }

 private:
  const QStringList capabilities_;
  const bool silent_;
  mutable std::mutex mutex_;
  std::vector<ShownNotification> shown_;
};

class FakeNotificationService {
 public:
  // QtDBus hands back an existing connection for a name in use, so keep one instance alive at a
  // time.
  static constexpr const char* kConnection = "fake-notification-service";

  explicit FakeNotificationService(QStringList capabilities = {QStringLiteral("body")}, bool silent = false)
      : object_(new NotificationServiceObject(std::move(capabilities), silent)) {
    thread_.start();
    object_->moveToThread(&thread_);
    bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnection));
    // The name is claimed last, and only if the export worked, so a client that sees it finds the
    // object.
    registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), object_,
                                      QDBusConnection::ExportScriptableSlots) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~FakeNotificationService() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
    // The object must be deleted on the thread it lives in, whose event loop must still run;
    // blocking finishes that before quit().
    QMetaObject::invokeMethod(object_, [object = object_] { delete object; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  FakeNotificationService(const FakeNotificationService&) = delete;
  FakeNotificationService& operator=(const FakeNotificationService&) = delete;

  // Whether it runs on the bus: false when the bus is missing or another service holds the name.
  bool registered() const { return registered_; }
  std::vector<ShownNotification> shown() const { return object_->shown(); }

 private:
  QThread thread_;
  NotificationServiceObject* object_;
  // A placeholder, since QDBusConnection has no default constructor; the constructor body assigns
  // the real one.
  QDBusConnection bus_{QString()};
  bool registered_ = false;
};

}  // namespace koravo::test
