/*
 * Copies of the application find each other through bus names. publish() exports an object and
 * then claims the identifier as a name; another process looks that name up with
 * runningApplications() and passes the entry to activate(), whose call runs the callback given to
 * publish(). Launch times are worked out from /proc. published_ is set only once both the object
 * and the name are in place, and the destructor, currentApplication() and publishedSocket() go by
 * it.
 */
#include "platform/linux/dbus/dbus_running_instances.h"

#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/support/regular_file.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <dbus/dbus.h>

#include <sstream>
#include <unistd.h>

namespace koravo {

namespace {

// The object another launch calls; Activate runs the application's own handler.
class ApplicationObject : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.brenwick.koravovoice.Application")
 public:
  explicit ApplicationObject(std::function<void()> onActivate) : onActivate_(std::move(onActivate)) {}

 public slots:
  // Q_SCRIPTABLE is required, because publish() exports only scriptable slots.
  Q_SCRIPTABLE void Activate() {
    if (onActivate_) onActivate_();
  }

 private:
  std::function<void()> onActivate_;
};

// /proc/stat grows with the processors and interrupts; the kernel's own lines stay far below this.
constexpr std::uintmax_t kMaxProcStatBytes = 4 * 1024 * 1024;
// One process's stat line.
constexpr std::uintmax_t kMaxProcessStatBytes = 64 * 1024;

std::optional<long long> bootTimeSeconds() {
  std::istringstream stat(readRegularFile("/proc/stat", kMaxProcStatBytes).bytes);
  std::string key;
  long long value = 0;
  while (stat >> key) {
    if (key == "btime" && stat >> value) return value;
    // Drops the rest of the line, so that the next read starts at a key and not at one of this
    // line's numbers.
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

}  // namespace

DBusRunningInstances::DBusRunningInstances(QDBusConnection connection) : connection_(std::move(connection)) {}

DBusRunningInstances::~DBusRunningInstances() {
  if (published_) {
    // The name is given up before the object, so that no caller finds the name owned with nothing
    // behind it.
    connection_.unregisterService(QString::fromStdString(*published_));
    connection_.unregisterObject(QString::fromLatin1(kObjectPath));
  }
}

std::optional<WallTime> DBusRunningInstances::processStartTime(pid_t pid) {
  std::istringstream file(readRegularFile("/proc/" + std::to_string(pid) + "/stat", kMaxProcessStatBytes).bytes);
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name may hold spaces and parentheses; the fields after its last ')' are plain.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "1234 (my app) S 1 ..." this leaves " S 1 ...", and the loop reads twenty fields from
  // there, the last being the start time in clock ticks since boot.
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long startTicks = 0;
  // Field 3 (state) is the first after the name; the start time is field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
    if (index == 22) startTicks = std::stoull(field);
  }
  const auto boot = bootTimeSeconds();
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (!boot || ticksPerSecond <= 0) return std::nullopt;
  // Divided as doubles to keep the fraction: 12345 ticks at 100 per second are 123.45 seconds
  // after boot, not 123.
  const auto sinceBoot = std::chrono::duration_cast<WallTime::duration>(
      std::chrono::duration<double>(static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond)));
  return WallTime(std::chrono::seconds(*boot)) + sinceBoot;
}

std::vector<RunningApplication> DBusRunningInstances::runningApplications(
    const std::vector<std::string>& bundleIdentifiers) {
  std::vector<RunningApplication> found;
  if (!connection_.isConnected()) return found;
  auto* bus = connection_.interface();
  // A bus name has one owner at a time, so each identifier yields at most one entry. The calling
  // process is not filtered out: once it has published, it is found under its own name.
  for (const auto& identifier : bundleIdentifiers) {
    const QString name = QString::fromStdString(identifier);
    const auto registered = bus->isServiceRegistered(name);
    if (!registered.isValid() || !registered.value()) continue;
    const auto pid = bus->servicePid(name);
    // The owner may have left the bus between the two questions; it is then skipped like a name
    // nobody holds.
    if (!pid.isValid()) continue;
    RunningApplication entry;
    entry.pid = static_cast<pid_t>(pid.value());
    entry.bundleIdentifier = identifier;
    entry.launchDate = processStartTime(entry.pid);
    entry.address = identifier;
    found.push_back(std::move(entry));
  }
  return found;
}

RunningApplication DBusRunningInstances::currentApplication() {
  RunningApplication self;
  self.pid = ::getpid();
  self.bundleIdentifier = bundleIdentifier();
  self.launchDate = processStartTime(self.pid);
  // Empty until publish() has succeeded, and activate() turns down an empty address.
  self.address = published_.value_or(std::string());
  return self;
}

bool DBusRunningInstances::activate(const RunningApplication& application) {
  if (application.address.empty() || !connection_.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall(QString::fromStdString(application.address),
                                             QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
                                             QStringLiteral("Activate"));
  // Bounded: a copy that hangs must not keep this launch from ending.
  const QDBusMessage reply = connection_.call(call, QDBus::BlockWithGui, 3000);
  // Errors and timeouts come back as messages too, of another type.
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool DBusRunningInstances::publish(const std::string& bundleIdentifier, std::function<void()> onActivate) {
  // An instance publishes one name at most; a second call fails and leaves the first in place.
  if (published_ || !connection_.isConnected()) return false;
  auto object = std::make_unique<ApplicationObject>(std::move(onActivate));
  // The object is exported before the name is claimed, so that a launch which sees the name can
  // call Activate at once.
  if (!connection_.registerObject(QString::fromLatin1(kObjectPath), object.get(),
                                  QDBusConnection::ExportScriptableSlots)) {
    return false;
  }
  // Without queueing, a name held by another copy makes this fail right away instead of waiting in
  // line for it. Disallowing replacement keeps a later copy from taking the name over.
  const auto reply = connection_.interface()->registerService(QString::fromStdString(bundleIdentifier),
                                                              QDBusConnectionInterface::DontQueueService,
                                                              QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    // Undoes the export, since `object` is destroyed on return.
    connection_.unregisterObject(QString::fromLatin1(kObjectPath));
    return false;
  }
  // The connection does not own the registered object, so it must be kept alive here for as long
  // as Activate is to be answered.
  adaptor_ = std::move(object);
  published_ = bundleIdentifier;
  return true;
}

std::optional<int> DBusRunningInstances::publishedSocket() const {
  auto* connection = static_cast<DBusConnection*>(connection_.internalPointer());
  int socket = -1;
  // libdbus returns false when the connection has no socket to give. The descriptor still belongs
  // to the connection, so the caller must not close it.
  if (!published_ || connection == nullptr || !dbus_connection_get_socket(connection, &socket) || socket < 0) {
    return std::nullopt;
  }
  return socket;
}

}  // namespace koravo

#include "dbus_running_instances.moc"
