#include "platform/linux/keychain/qt_keychain_backend.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>

namespace koravo {
namespace {

constexpr auto kSecretServiceName = "org.freedesktop.secrets";

std::int32_t statusFor(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError: return keychain_status::kSuccess;
    case QKeychain::EntryNotFound: return keychain_status::kItemNotFound;
    case QKeychain::CouldNotDeleteEntry: return keychain_status::kDeleteRefused;
    case QKeychain::AccessDeniedByUser: return keychain_status::kUserCanceled;
    case QKeychain::AccessDenied: return keychain_status::kAuthFailed;
    case QKeychain::NoBackendAvailable: return keychain_status::kNotAvailable;
    case QKeychain::NotImplemented: return keychain_status::kUnimplemented;
    case QKeychain::OtherError: return keychain_status::kInternal;
  }
  return keychain_status::kInternal;
}

// Runs the job to its end on this thread's event loop.
std::int32_t runJob(QKeychain::Job& job) {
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
  return statusFor(job.error());
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QtKeychainBackend::QtKeychainBackend(QString busConnectionName) : busConnectionName_(std::move(busConnectionName)) {}

bool QtKeychainBackend::secretServiceAvailable() const {
  QDBusConnection bus = busConnectionName_.isEmpty() ? QDBusConnection::sessionBus()
                                                     : QDBusConnection(busConnectionName_);
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  QDBusConnectionInterface* iface = bus.interface();
  const auto registered = iface->isServiceRegistered(QString::fromLatin1(kSecretServiceName));
  if (registered.isValid() && registered.value()) return true;
  const auto activatable = iface->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(QString::fromLatin1(kSecretServiceName));
}

KeychainPort::ReadResult QtKeychainBackend::read(const std::string& service, const std::string& account) {
  if (!secretServiceAvailable()) return {keychain_status::kNotAvailable, {}};
  QKeychain::ReadPasswordJob job(qs(service));
  job.setKey(qs(account));
  const std::int32_t status = runJob(job);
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
  return runJob(job);
}

std::int32_t QtKeychainBackend::remove(const std::string& service, const std::string& account) {
  if (!secretServiceAvailable()) return keychain_status::kNotAvailable;
  QKeychain::DeletePasswordJob job(qs(service));
  job.setKey(qs(account));
  return runJob(job);
}

}  // namespace koravo
