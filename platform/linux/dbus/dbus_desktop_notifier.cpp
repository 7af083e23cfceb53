/*
 * A notification takes two blocking calls: GetCapabilities tells whether the service reads the
 * body as markup, then Notify carries the message. An unconnected bus or a failed call ends in
 * reportUnavailable() and a result of false. A result of true means that the service accepted the
 * message, not that anyone has seen it.
 */
#include "platform/linux/dbus/dbus_desktop_notifier.h"

#include "KoravoCore/log/debug_log.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace koravo {

namespace {

constexpr char kIconName[] = "koravo-voice";
// A message about lost work stays until the user dismisses it, where the service lets it.
constexpr int kNeverExpires = 0;
// The urgency hint has to be a D-Bus byte, which is how Qt sends an unsigned char; an int would go
// out as a 32-bit integer.
constexpr unsigned char kNormalUrgency = 1;

}  // namespace

DBusDesktopNotifier::DBusDesktopNotifier(QString applicationName, QString desktopEntry, QDBusConnection connection)
    : applicationName_(std::move(applicationName)),
      desktopEntry_(std::move(desktopEntry)),
      connection_(std::move(connection)) {}

void DBusDesktopNotifier::reportUnavailable(const QString& reason) {
  // Setting and testing the flag in one step keeps two threads that fail together from both
  // logging.
  if (reported_.exchange(true)) return;
  debugLog("[App] デスクトップ通知を出せない: " + reason.toStdString());
}

bool DBusDesktopNotifier::notify(const std::string& summary, const std::string& body) {
  if (!connection_.isConnected()) {
    reportUnavailable(QStringLiteral("no session bus"));
    return false;
  }
  const auto method = [](const char* name) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          QString::fromLatin1(kInterface), QString::fromLatin1(name));
  };
  const int timeout = static_cast<int>(kCallTimeout.count());
  // A service that reads markup would take a "<" or "&" in a folder's name for a tag.
  const QDBusMessage capabilities = connection_.call(method("GetCapabilities"), QDBus::Block, timeout);
  if (capabilities.type() != QDBusMessage::ReplyMessage) {
    reportUnavailable(capabilities.errorName() + QStringLiteral(": ") + capabilities.errorMessage());
    return false;
  }
  // A reply without arguments counts as no markup; the emptiness test must come first, as
  // constFirst() needs an element.
  const bool markup =
      !capabilities.arguments().isEmpty() &&
      capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
  QString text = QString::fromStdString(body);
  // Escaped only on demand: a service that shows plain text would display the escape sequences
  // literally.
  if (markup) text = text.toHtmlEscaped();

  QDBusMessage call = method("Notify");
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency));
  if (!desktopEntry_.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
  // The order and types follow the signature of Notify. 0u replaces no earlier notification and
  // must be unsigned, and the empty list means no action buttons.
  call << applicationName_ << 0u << QString::fromLatin1(kIconName) << QString::fromStdString(summary) << text
       << QStringList() << hints << kNeverExpires;
  const QDBusMessage reply = connection_.call(call, QDBus::Block, timeout);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    reportUnavailable(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    return false;
  }
  return true;
}

}  // namespace koravo
