#include "platform/linux/keychain/qt_keychain_backend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QMap>

#include <optional>

namespace koravo {
namespace {

constexpr auto kSecretServiceName = "org.freedesktop.secrets";
constexpr auto kSecretServicePath = "/org/freedesktop/secrets";
constexpr auto kSecretServiceInterface = "org.freedesktop.Secret.Service";
// The questions about the keyring's state never prompt; a service that does not answer them in this
// time is taken as having nothing to add.
constexpr int kQuestionTimeoutMs = 5000;

// Runs the job to its end on this thread's event loop.
QKeychain::Error runJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  // Never store secrets in a plain settings file when the keyring is missing.
  job.setInsecureFallback(false);
  bool done = false;
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  job.start();
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error();
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QDBusConnection busNamed(const QString& name) {
  return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

enum class Start { no, yes };

// `start`: whether a keyring that is not running yet is started for the question. After a call, one that is
// not running has nothing to tell about it.
std::optional<QList<QVariant>> ask(const QString& busName, const QString& method, const QList<QVariant>& arguments,
                                   Start start = Start::no) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kSecretServiceName),
                                                     QString::fromLatin1(kSecretServicePath),
                                                     QString::fromLatin1(kSecretServiceInterface), method);
  call.setArguments(arguments);
  call.setAutoStartService(start == Start::yes);
  // Awaited as the keychain jobs are, on this thread's event loop: a keyring that is slow to answer does
  // not stop the windows from drawing.
  QDBusPendingCall pending = busNamed(busName).asyncCall(call, kQuestionTimeoutMs);
  if (!pending.isFinished()) {
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!pending.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  const QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  return reply.arguments();
}

}  // namespace

// What QtKeychain over libsecret answers when the user closes the keyring's prompt, which it never reports
// as AccessDeniedByUser:
// - the prompt that makes the first keyring, at the first save: OtherError, with the daemon's own (localised)
//   text of a call to a keyring that does not exist; afterwards there is still no default keyring;
// - the unlock prompt of a locked keyring: AccessDenied on a save, EntryNotFound on a read and success on a
//   delete, the locked item being still there in both of the latter.
// The texts are not matched; the keyring's state tells these apart from a missing item or another failure.
std::int32_t QtKeychainBackend::statusFor(Call call, QKeychain::Error error, const KeyringFacts& facts) {
  switch (error) {
    case QKeychain::NoError:
      if (call == Call::remove && facts.lockedItemRemains()) return keychain_status::kAuthFailed;
      return keychain_status::kSuccess;
    case QKeychain::EntryNotFound:
      if (call != Call::write && facts.lockedItemRemains()) return keychain_status::kAuthFailed;
      return keychain_status::kItemNotFound;
    case QKeychain::CouldNotDeleteEntry: return keychain_status::kDeleteRefused;
    case QKeychain::AccessDeniedByUser: return keychain_status::kUserCanceled;
    case QKeychain::AccessDenied: return keychain_status::kAuthFailed;
    case QKeychain::NoBackendAvailable: return keychain_status::kNotAvailable;
    case QKeychain::NotImplemented: return keychain_status::kUnimplemented;
    case QKeychain::OtherError:
      if (call == Call::write && !facts.defaultKeyringExists()) return keychain_status::kUserCanceled;
      return keychain_status::kInternal;
  }
  return keychain_status::kInternal;
}

QtKeychainBackend::QtKeychainBackend(QString busConnectionName) : busConnectionName_(std::move(busConnectionName)) {
  qDBusRegisterMetaType<QMap<QString, QString>>();
}

bool QtKeychainBackend::secretServiceAvailable() const {
  QDBusConnection bus = busNamed(busConnectionName_);
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  QDBusConnectionInterface* iface = bus.interface();
  const auto registered = iface->isServiceRegistered(QString::fromLatin1(kSecretServiceName));
  if (registered.isValid() && registered.value()) return true;
  const auto activatable = iface->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(QString::fromLatin1(kSecretServiceName));
}

QtKeychainBackend::KeyringFacts QtKeychainBackend::factsAbout(const std::string& service,
                                                              const std::string& account) const {
  // A question left unanswered adds nothing: no failure is made up from it, and no prompt is said to be closed.
  return {
      .lockedItemRemains =
          [this, service, account] {
            const auto items = countItems(service, account, false);
            return items && items->second > 0;
          },
      .defaultKeyringExists =
          [this] {
            const auto alias = ask(busConnectionName_, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
            if (!alias || alias->size() != 1) return true;
            return qdbus_cast<QDBusObjectPath>(alias->at(0)).path() != QStringLiteral("/");
          },
  };
}

std::optional<std::pair<int, int>> QtKeychainBackend::countItems(const std::string& service, const std::string& account,
                                                                bool startService) const {
  // QtKeychain's items carry the service as "server" and the account as "user".
  const QMap<QString, QString> attributes{{QStringLiteral("server"), qs(service)}, {QStringLiteral("user"), qs(account)}};
  const auto found = ask(busConnectionName_, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)},
                         startService ? Start::yes : Start::no);
  if (!found || found->size() != 2) return std::nullopt;
  return std::make_pair(static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(found->at(0)).size()),
                        static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(found->at(1)).size()));
}

std::int32_t QtKeychainBackend::peek(const std::string& service, const std::string& account) {
  if (!secretServiceAvailable()) return keychain_status::kNotAvailable;
  // A keyring the bus starts on demand, as after a new login, is started by the question itself: started by a
  // read, it would show its unlock prompt.
  const auto items = countItems(service, account, true);
  if (!items) return keychain_status::kInternal;
  if (items->first > 0) return keychain_status::kSuccess;
  return items->second > 0 ? keychain_status::kAuthFailed : keychain_status::kItemNotFound;
}

KeychainPort::ReadResult QtKeychainBackend::unlockAndRead(const std::string& service, const std::string& account) {
  {
    std::lock_guard lock(mutex_);
    unlockClosed_.erase(std::make_pair(service, account));
  }
  // A read of a locked item brings the keyring's unlock prompt.
  return read(service, account);
}

KeychainPort::ReadResult QtKeychainBackend::read(const std::string& service, const std::string& account) {
  if (!secretServiceAvailable()) return {keychain_status::kNotAvailable, {}};
  const auto item = std::make_pair(service, account);
  const KeyringFacts facts = factsAbout(service, account);
  const bool unlockClosedBefore = [&] {
    std::lock_guard lock(mutex_);
    return unlockClosed_.contains(item);
  }();
  if (unlockClosedBefore) {
    if (facts.lockedItemRemains()) return {keychain_status::kAuthFailed, {}};
    std::lock_guard lock(mutex_);
    unlockClosed_.erase(item);
  }
  QKeychain::ReadPasswordJob job(qs(service));
  job.setKey(qs(account));
  const std::int32_t status = statusFor(Call::read, runJob(job), facts);
  if (status == keychain_status::kAuthFailed) {
    std::lock_guard lock(mutex_);
    unlockClosed_.insert(item);
  }
  if (status != keychain_status::kSuccess) return {status, {}};
  const QByteArray bytes = job.binaryData();
  return {status, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
}

std::int32_t QtKeychainBackend::write(const std::string& service, const std::string& account, std::string_view data) {
  if (!secretServiceAvailable()) return keychain_status::kNotAvailable;
  QKeychain::WritePasswordJob job(qs(service));
  job.setKey(qs(account));
  // Stored as text, so the item's secret is the UTF-8 bytes themselves (binary data would be kept
  // base64-encoded, unreadable to other Secret Service clients).
  job.setTextData(QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size())));
  return statusFor(Call::write, runJob(job), factsAbout(service, account));
}

std::int32_t QtKeychainBackend::remove(const std::string& service, const std::string& account) {
  if (!secretServiceAvailable()) return keychain_status::kNotAvailable;
  const auto removeOnce = [&] {
    QKeychain::DeletePasswordJob job(qs(service));
    job.setKey(qs(account));
    return statusFor(Call::remove, runJob(job), factsAbout(service, account));
  };
  const std::int32_t status = removeOnce();
  if (status != keychain_status::kAuthFailed) return status;
  // libsecret deletes only unlocked items and never asks for an unlock itself; a read asks for it, as on a save.
  QKeychain::ReadPasswordJob unlock(qs(service));
  unlock.setKey(qs(account));
  if (runJob(unlock) != QKeychain::NoError) return status;
  return removeOnce();
}

}  // namespace koravo
