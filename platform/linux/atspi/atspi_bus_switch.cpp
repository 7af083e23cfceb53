/*
 * Reads and sets the desktop's accessibility switch through blocking property calls on the session
 * bus. Turning it on checks the current state, sets it, mirrors it to the desktop settings and
 * then reads it back. The result is therefore what the bus reports afterwards, not merely that the
 * request was accepted.
 */
#include "platform/linux/atspi/atspi_bus_switch.h"

// Before Qt's headers: gio names struct members after Qt's keyword macros.
#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <optional>

namespace koravo {
namespace {

Q_LOGGING_CATEGORY(lcAccessibilitySwitch, "koravo.permissions")

// The session bus answers at once; a launcher that does not is taken as refusing.
constexpr std::chrono::milliseconds kCallTimeout{2000};

// The caller appends the arguments: interface and property name for Get, and also the value
// wrapped in a variant for Set.
QDBusMessage statusCall(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                        QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

// GNOME's own switch, so the desktop's settings show what was done; absent elsewhere.
void setToolkitAccessibilityKey() {
  // Schema and key are looked up before use, because GSettings aborts the process when either one
  // does not exist.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) return;
  if (g_settings_schema_has_key(schema, "toolkit-accessibility")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_set_boolean(settings, "toolkit-accessibility", TRUE);
    // Writes are asynchronous; this waits until they are handed on.
    g_settings_sync();
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
}

}  // namespace

std::optional<bool> accessibilityBusEnabled(std::chrono::milliseconds timeout) {
  QDBusMessage call = statusCall(QStringLiteral("Get"));
  call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, static_cast<int>(timeout.count()));
  // An error, a time-out and an empty reply all give none, so a caller can tell "off" from
  // "unknown".
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

bool AtspiBusSwitch::turnOn() {
  // A switch that was already on returns here, so turnedOnHere_ stays unset for it.
  if (accessibilityBusEnabled(kCallTimeout).value_or(false)) return true;
  QDBusMessage call = statusCall(QStringLiteral("Set"));
  call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
  const QDBusMessage reply =
      QDBusConnection::sessionBus().call(call, QDBus::Block, static_cast<int>(kCallTimeout.count()));
  if (reply.type() != QDBusMessage::ReplyMessage) {
    qCWarning(lcAccessibilitySwitch, "the accessibility bus could not be switched on: %s",
              qPrintable(reply.errorMessage()));
    return false;
  }
  setToolkitAccessibilityKey();
  const bool on = accessibilityBusEnabled(kCallTimeout).value_or(false);
  if (on) turnedOnHere_ = true;
  return on;
}

}  // namespace koravo
