// The keyring's prompts closed by the user, against a gnome-keyring of the test's own and the desktop's
// prompter on the test display: the first save's prompt for a new keyring, and the unlock prompt of a locked
// one on a read, a save and a delete. Each is told as what happened, never as a missing item or a done delete.
#include "KoravoCore/i18n/strings.h"
#include "app/shell/keychain_error.h"
#include "app/shell/keychain_secret_store.h"
#include "platform/linux/keychain/qt_keychain_backend.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

// gio names struct members after Qt's keyword macros, which the precompiled header has defined already.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <signal.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using namespace keychain_status;

constexpr auto kConnection = "koravo-own-keyring";
constexpr auto kPrompter = "/usr/libexec/gcr-prompter";
const std::string kService = "koravo-test-prompt.api-key";
const std::string kAccount = "speech.avalon";

// Answers the prompts of the desktop's prompter that show on the display while a keyring call runs: closes
// them with Escape, or types the password and Return, again and again until each is gone (a prompt not yet
// ready for keys drops them). Runs beside the call that waits for the answer.
class PromptAnswer {
 public:
  // Lower-case letters only: they are typed by their keysyms.
  explicit PromptAnswer(std::optional<std::string> password = std::nullopt)
      : password_(std::move(password)), thread_([this] { run(); }) {}
  ~PromptAnswer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  PromptAnswer(const PromptAnswer&) = delete;
  PromptAnswer& operator=(const PromptAnswer&) = delete;

  // Call once the keyring call has returned: whether a prompt was shown and went with the answer.
  bool answeredOne() {
    callReturned_ = true;
    if (thread_.joinable()) thread_.join();
    return answered_;
  }

 private:
  static bool isPrompt(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return false;
    const bool prompter = hint.res_name != nullptr && std::string(hint.res_name) == "gcr-prompter";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return prompter;
  }
  static std::optional<Window> shownPrompt(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      if (isPrompt(display, children[i])) found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  static void tap(Display* display, KeySym symbol, bool control = false) {
    const KeyCode controlKey = XKeysymToKeycode(display, XK_Control_L);
    if (control) XTestFakeKeyEvent(display, controlKey, True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), False, CurrentTime);
    if (control) XTestFakeKeyEvent(display, controlKey, False, CurrentTime);
  }
  void answer(Display* display, Window prompt) const {
    XSetInputFocus(display, prompt, RevertToParent, CurrentTime);
    if (!password_) {
      tap(display, XK_Escape);
    } else {
      // Whatever an earlier try left in the field is replaced.
      tap(display, XK_a, true);
      for (const char c : *password_) tap(display, XK_a + (c - 'a'));
      tap(display, XK_Return);
    }
    XSync(display, False);
  }
  void waitUntilGone(Display* display, Window prompt) const {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      const std::optional<Window> shown = shownPrompt(display);
      if (!shown || *shown != prompt) return;
      std::this_thread::sleep_for(20ms);
    }
  }
  // A prompt may go between being listed and being looked at: that window is simply no prompt any more.
  static int ignoreGoneWindows(Display*, XErrorEvent* error) {
    if (error->error_code != BadWindow) ADD_FAILURE() << "X error " << static_cast<int>(error->error_code);
    return 0;
  }
  void run() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XSetErrorHandler(ignoreGoneWindows);
    bool seen = false;
    while (!stop_) {
      const std::optional<Window> prompt = shownPrompt(display);
      if (!prompt) {
        if (seen) answered_ = true;
        // Every prompt of the call has been answered once the call is over: a second one is answered too, so
        // that a fault fails the test instead of leaving it waiting.
        if (callReturned_) break;
      } else {
        seen = true;
        answer(display, *prompt);
        // The answered prompt goes; one that took the keys before it was ready for them stays, and is
        // answered again.
        waitUntilGone(display, *prompt);
        continue;
      }
      std::this_thread::sleep_for(50ms);
    }
    XCloseDisplay(display);
  }

  std::optional<std::string> password_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> callReturned_ = false;
  std::atomic<bool> answered_ = false;
  std::thread thread_;
};

// A session bus and a gnome-keyring of the test's own, with its keyrings in a fresh folder; the bus starts
// the desktop's prompter when the keyring asks for one. The process's libsecret is pointed at this bus.
class OwnKeyring {
 public:
  // `loginPassword`: made with an unlocked login keyring; empty: no keyring at all yet.
  explicit OwnKeyring(const QString& loginPassword) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty() || keyring.isEmpty() || !std::filesystem::exists(kPrompter)) return;
    const auto services = dir_ / "services";
    std::filesystem::create_directories(services);
    std::ofstream(services / "org.gnome.keyring.SystemPrompter.service")
        << "[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=" << kPrompter << "\n";
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << dir_.path().string() << "</listen><servicedir>" << services.string()
        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    bus_.start(daemon, {QStringLiteral("--config-file=") + QString::fromStdString((dir_ / "bus.conf").string()),
                        QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(5000) || !bus_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    const auto data = dir_ / "data";
    const auto runtime = dir_ / "run";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(data.string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    keyring_.setProcessEnvironment(env);
    daemon_ = keyring;
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (!loginPassword.isEmpty()) arguments << QStringLiteral("--unlock");
    keyring_.start(keyring, arguments);
    if (!keyring_.waitForStarted(5000)) return;
    if (!loginPassword.isEmpty()) {
      keyring_.write(loginPassword.toUtf8());
      keyring_.waitForBytesWritten(5000);
    }
    keyring_.closeWriteChannel();

    QDBusConnection connection = QDBusConnection::connectToBus(address_, QString::fromLatin1(kConnection));
    // Polled until the keyring has taken its name on the bus, or the deadline.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (connection.isConnected() && std::chrono::steady_clock::now() < deadline) {
      const auto owned = connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
      if (owned.isValid() && owned.value()) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    // libsecret takes the session bus of this process when it first needs one.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
  }
  ~OwnKeyring() {
    // One the bus started goes with the test too.
    if (const auto started = ownerPid(); started && *started != static_cast<uint>(keyring_.processId())) {
      kill(static_cast<pid_t>(*started), SIGKILL);
    }
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
    for (QProcess* process : {&keyring_, &bus_}) {
      process->kill();
      process->waitForFinished(5000);
    }
  }
  OwnKeyring(const OwnKeyring&) = delete;
  OwnKeyring& operator=(const OwnKeyring&) = delete;

  bool ready() const { return ready_; }

  // True when libsecret in this process talks to this bus: it keeps the first session bus it took.
  bool libsecretUsesIt() const {
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
      g_clear_error(&error);
      return false;
    }
    GVariant* id = g_dbus_connection_call_sync(session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(session);
    if (id == nullptr) {
      g_clear_error(&error);
      return false;
    }
    const char* sessionId = nullptr;
    g_variant_get(id, "(&s)", &sessionId);
    const QString theirs = QString::fromUtf8(sessionId);
    g_variant_unref(id);
    const QDBusMessage ours = QDBusConnection(QString::fromLatin1(kConnection))
                                  .call(QDBusMessage::createMethodCall(
                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return ours.type() == QDBusMessage::ReplyMessage && ours.arguments().value(0).toString() == theirs;
  }

  // Ends the keyring and lets the bus start it on the next request, as the bus of a new login does: its
  // keyrings are locked then.
  bool restartOnDemand() {
    keyring_.kill();
    keyring_.waitForFinished(5000);
    const auto data = dir_ / "data";
    const auto runtime = dir_ / "run";
    std::ofstream(dir_ / "services" / "org.freedesktop.secrets.service")
        << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/usr/bin/env XDG_DATA_HOME=" << data.string()
        << " XDG_RUNTIME_DIR=" << runtime.string() << " " << daemon_.toStdString()
        << " --foreground --components=secrets\n";
    QDBusConnection connection(QString::fromLatin1(kConnection));
    connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto owned = connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
      const auto activatable = connection.interface()->activatableServiceNames();
      if (owned.isValid() && !owned.value() && activatable.isValid() &&
          activatable.value().contains(QStringLiteral("org.freedesktop.secrets"))) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The process that has the keyring's name on the bus, if one has.
  std::optional<uint> ownerPid() const {
    QDBusConnection connection(QString::fromLatin1(kConnection));
    if (!connection.isConnected()) return std::nullopt;
    const auto pid = connection.interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (!pid.isValid()) return std::nullopt;
    return pid.value();
  }

  // Locks every keyring, as a desktop does after a time or when the screen locks; no prompt.
  bool lockAll() const {
    QDBusConnection connection(QString::fromLatin1(kConnection));
    const QDBusMessage collections = connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                                                         << QStringLiteral("org.freedesktop.Secret.Service")
                                                         << QStringLiteral("Collections"));
    if (collections.type() != QDBusMessage::ReplyMessage) return false;
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(collections.arguments().value(0).value<QDBusVariant>().variant());
    const QDBusMessage locked = connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"))
        << QVariant::fromValue(paths));
    return locked.type() == QDBusMessage::ReplyMessage;
  }

 private:
  test::TempDir dir_{"kvkr"};
  QProcess bus_;
  QProcess keyring_;
  QString daemon_;
  QString address_;
  bool ready_ = false;
};

bool displayOpens() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

// Needs a process of its own (as CTest runs every integration test): libsecret keeps the first session bus.
#define requireOwnKeyring(keyring)                                                                    \
  do {                                                                                              \
    requireService((keyring).ready(), "gnome-keyring-daemon, dbus-daemon and gcr-prompter");         \
    requireService(displayOpens(), "an X display for the keyring's prompt");                    \
    if (!(keyring).libsecretUsesIt()) GTEST_SKIP() << "libsecret already took another session bus"; \
  } while (0)

// The key saved while the keyring is open, with no prompt. A keyring the call found locked would prompt: the
// answer keeps a fault from waiting for good.
void saveKeyUnprompted(QtKeychainBackend& backend) {
  PromptAnswer closer;
  ASSERT_EQ(backend.write(kService, kAccount, "av-kept"), kSuccess);
  ASSERT_FALSE(closer.answeredOne());
}

std::string inLanguage(DisplayLanguage language, std::int32_t status) {
  const DisplayLanguage before = currentDisplayLanguage();
  setCurrentDisplayLanguage(language);
  std::string text = KeychainError(status).description();
  setCurrentDisplayLanguage(before);
  return text;
}

TEST(KeyringPrompt, ClosingThePromptForTheFirstKeyringIsToldAsSuchAndSavesNothing) {
  OwnKeyring keyring({});
  requireOwnKeyring(keyring);
  QtKeychainBackend backend(QString::fromLatin1(kConnection));
  ASSERT_TRUE(backend.secretServiceAvailable());
  std::vector<std::string> log;
  KeychainSecretStore store(kService, backend, [&](std::string_view line) { log.emplace_back(line); });
  std::optional<std::int32_t> status;
  {
    PromptAnswer closer;
    try {
      store.write("av-first", kAccount);
    } catch (const KeychainError& error) {
      status = error.status();
    }
    ASSERT_TRUE(closer.answeredOne()) << "no prompt for a new keyring was shown";
  }
  ASSERT_EQ(status, kUserCanceled);
  EXPECT_EQ(inLanguage(DisplayLanguage::Japanese, *status),
            "キーリングの確認画面が閉じられたため、キーは保存されていません。もう一度保存して、開いた画面でキーリングのパスワードを入れ"
            "てください。");
  EXPECT_EQ(inLanguage(DisplayLanguage::English, *status),
            "The key was not saved because the keyring's prompt was closed. Save again and enter the keyring's password "
            "in the prompt that opens.");
  // Nothing was kept: with no keyring there is nothing to read, and no prompt comes for it.
  PromptAnswer closer;
  EXPECT_EQ(backend.read(kService, kAccount).status, kItemNotFound);
  EXPECT_FALSE(closer.answeredOne());
}

TEST(KeyringPrompt, ClosingTheUnlockPromptOfALockedKeyringIsToldOnAReadASaveAndADelete) {
  const std::string password = "koravotest";
  OwnKeyring keyring(QString::fromStdString(password));
  requireOwnKeyring(keyring);
  QtKeychainBackend backend(QString::fromLatin1(kConnection));
  ASSERT_NO_FATAL_FAILURE(saveKeyUnprompted(backend));
  ASSERT_TRUE(keyring.lockAll());

  struct Case {
    const char* name;
    std::function<std::int32_t()> call;
  };
  const Case cases[] = {
      {"read", [&] { return backend.read(kService, kAccount).status; }},
      {"save", [&] { return backend.write(kService, kAccount, "av-new"); }},
      {"delete", [&] { return backend.remove(kService, kAccount); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PromptAnswer closer;
    // Not "no such item" for the read, and not done for the delete: the item is there, locked.
    EXPECT_EQ(c.call(), kAuthFailed);
    EXPECT_TRUE(closer.answeredOne()) << "no unlock prompt was shown";
  }
  EXPECT_EQ(inLanguage(DisplayLanguage::English, kAuthFailed),
            "The key was not saved because the keyring stayed locked. Save again and enter the keyring's password to "
            "unlock it.");

  // The store built on it: the locked key is not remembered as absent, and a delete that did not happen is not
  // reported as done. A read does not bring the prompt back once it was closed (every dictation reads its key);
  // a delete, which the user asks for, does.
  std::vector<std::string> log;
  KeychainSecretStore store(kService, backend, [&](std::string_view line) { log.emplace_back(line); });
  {
    PromptAnswer closer;
    EXPECT_EQ(store.read(kAccount), std::nullopt);
    EXPECT_FALSE(closer.answeredOne()) << "the closed unlock prompt came back for a read";
  }
  {
    PromptAnswer closer;
    EXPECT_FALSE(store.remove(kAccount));
    EXPECT_TRUE(closer.answeredOne());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"[Keychain] 読めなかった（status -25293）: キーリングがロックされたまま",
                                           "[Keychain] 削除できなかった（status -25293）: キーリングがロックされたまま"}));

  // Unlocked when a save asks, the key is saved, and reads find it again without a prompt.
  {
    PromptAnswer unlock(password);
    EXPECT_EQ(backend.write(kService, kAccount, "av-new"), kSuccess);
    EXPECT_TRUE(unlock.answeredOne());
  }
  {
    PromptAnswer closer;
    const auto found = backend.read(kService, kAccount);
    EXPECT_EQ(found.status, kSuccess);
    EXPECT_EQ(found.data, "av-new");
    EXPECT_FALSE(closer.answeredOne());
  }

  // Locked again and unlocked when the delete asks: the delete is done, and the key is gone.
  ASSERT_TRUE(keyring.lockAll());
  {
    PromptAnswer unlock(password);
    EXPECT_TRUE(store.remove(kAccount));
    EXPECT_TRUE(unlock.answeredOne());
  }
  PromptAnswer closer;
  EXPECT_EQ(backend.read(kService, kAccount).status, kItemNotFound);
  EXPECT_FALSE(closer.answeredOne()) << "the keyring was left locked";
}

// A keyring locked since the session began: asking whether the key is there brings no prompt and finds it
// locked; an unlock asked for brings the prompt. Closed, it leaves the keyring locked and does not come back by
// itself; answered with the password, it gives the key.
TEST(KeyringPrompt, ALockedKeyringIsFoundWithoutAPromptAndUnlockedWhenTheUserAsks) {
  const std::string password = "koravotest";
  OwnKeyring keyring(QString::fromStdString(password));
  requireOwnKeyring(keyring);
  QtKeychainBackend backend(QString::fromLatin1(kConnection));
  ASSERT_NO_FATAL_FAILURE(saveKeyUnprompted(backend));
  ASSERT_TRUE(keyring.lockAll());
  KeychainSecretStore store(kService, backend, {});
  {
    PromptAnswer closer;
    EXPECT_EQ(backend.peek(kService, kAccount), kAuthFailed);
    EXPECT_EQ(backend.peek(kService, "koravo-test-none"), kItemNotFound);
    EXPECT_EQ(store.presence(kAccount), SecretPresence::locked);
    EXPECT_FALSE(closer.answeredOne()) << "asking whether the key is there brought the unlock prompt";
  }
  {
    PromptAnswer closer;
    EXPECT_EQ(store.unlockAndRead(kAccount), std::nullopt);
    EXPECT_TRUE(closer.answeredOne()) << "no unlock prompt was shown";
  }
  {
    PromptAnswer closer;
    EXPECT_EQ(store.presence(kAccount), SecretPresence::locked);
    EXPECT_EQ(store.read(kAccount), std::nullopt);
    EXPECT_FALSE(closer.answeredOne()) << "the closed prompt came back unasked";
  }
  {
    PromptAnswer unlock(password);
    EXPECT_EQ(store.unlockAndRead(kAccount), "av-kept");
    EXPECT_TRUE(unlock.answeredOne());
  }
  PromptAnswer closer;
  EXPECT_EQ(backend.peek(kService, kAccount), kSuccess);
  EXPECT_EQ(store.presence(kAccount), SecretPresence::present);
  EXPECT_FALSE(closer.answeredOne());
}

// After a new login the bus starts the keyring on the first request, with its keyrings locked: finding whether
// the key is there starts it without a prompt and finds the key locked.
TEST(KeyringPrompt, AKeyringTheBusStartsAnewIsFoundLockedWithoutAPrompt) {
  const std::string password = "koravotest";
  OwnKeyring keyring(QString::fromStdString(password));
  requireOwnKeyring(keyring);
  QtKeychainBackend backend(QString::fromLatin1(kConnection));
  ASSERT_NO_FATAL_FAILURE(saveKeyUnprompted(backend));
  ASSERT_TRUE(keyring.restartOnDemand());
  ASSERT_TRUE(backend.secretServiceAvailable());
  KeychainSecretStore store(kService, backend, {});
  PromptAnswer closer;
  EXPECT_EQ(store.presence(kAccount), SecretPresence::locked);
  EXPECT_FALSE(closer.answeredOne()) << "starting the keyring to ask brought its unlock prompt";
  EXPECT_TRUE(keyring.ownerPid().has_value()) << "the keyring was not started";
}

}  // namespace
}  // namespace koravo
