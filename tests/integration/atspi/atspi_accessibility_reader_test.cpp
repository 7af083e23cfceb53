// Reads a real Qt window's line edit over the AT-SPI bus. The window runs in a child process (this same
// test binary with a disabled test selected), since a process cannot answer accessibility requests on the
// thread that is waiting for them.
#include "platform/linux/atspi/atspi_accessibility_reader.h"
#include "platform/linux/atspi/atspi_text_field_access.h"
#include "platform/linux/atspi/atspi_thread.h"

#include "tests/support/require_service.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace koravo {
namespace {

constexpr char kWindowFlag[] = "KORAVO_ATSPI_TEST_WINDOW";
const QString kLineText = QStringLiteral("Hello 👍🏽 wörld");

// The desktop's accessibility switch, set for the test and restored afterwards.
class AccessibilitySwitch {
 public:
  static std::optional<bool> read() {
    auto call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
  }
  static bool write(bool on) {
    auto call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
  }
};

// Polls an outside service (the accessibility registry) until the condition holds or 10 s pass.
template <typename F>
auto pollFor(F&& read) -> decltype(read()) {
  QDeadlineTimer deadline(10000);
  decltype(read()) value = read();
  while (!value && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    value = read();
  }
  return value;
}

class AtspiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    requireService(std::getenv("DISPLAY") != nullptr, "an X display (run under scripts/test-env)");
    const auto wasOn = AccessibilitySwitch::read();
    requireService(wasOn.has_value(), "the AT-SPI bus");
    wasOn_ = *wasOn;
    ASSERT_TRUE(AccessibilitySwitch::write(true));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kWindowFlag, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // libxkbcommon, loaded by Qt on xcb, bounds its strndup calls by length on buffers without a
    // terminator, which the sanitizer's strict string checks report; the child is otherwise checked alike.
    if (env.contains("ASAN_OPTIONS")) env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    window_.setProcessEnvironment(env);
    window_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window_.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=AtspiTestWindow.DISABLED_Serve"});
    ASSERT_TRUE(window_.waitForStarted(10000));
    ASSERT_TRUE(waitForLine("ready"));
  }

  void TearDown() override {
    if (window_.state() != QProcess::NotRunning) {
      window_.closeWriteChannel();
      if (!window_.waitForFinished(5000)) window_.kill();
      window_.waitForFinished(5000);
    }
    if (wasOn_) AccessibilitySwitch::write(*wasOn_);
  }

  bool send(const char* command, const QByteArray& answer = "ok") {
    window_.write(QByteArray(command) + "\n");
    return waitForLine(answer);
  }

  bool waitForLine(const QByteArray& expected) {
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
      // The child's own test output shares the channel; skip to the expected line.
      while (window_.canReadLine()) {
        if (window_.readLine().trimmed() == expected) return true;
      }
      if (!window_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) break;
    }
    return false;
  }

  std::optional<bool> wasOn_;
  QProcess window_;
  AtspiAccessibilityReader reader_{std::chrono::milliseconds(2000)};
};

TEST_F(AtspiWindow, ReadsTextSelectionAndCaretOfTheFocusedLineEdit) {
  EXPECT_TRUE(reader_.isTrusted());
  const auto app = pollFor([&] {
    auto a = reader_.frontApplication();
    return (a && a->pid == window_.processId()) ? a : std::nullopt;
  });
  ASSERT_TRUE(app) << "the test window never became the active accessible window";

  // The line edit selects "👍🏽 w": UTF-16 units 6..11 ("👍🏽" is two surrogate pairs).
  const auto field = pollFor([&] { return reader_.focusedField(*app); });
  ASSERT_TRUE(field);
  EXPECT_FALSE(field->isPassword);
  EXPECT_EQ(field->text, kLineText.toStdString());
  EXPECT_EQ(field->selectedText, "👍🏽 w");
  EXPECT_EQ(field->selection, (Utf16Range{6, 6}));
  EXPECT_EQ(field->caret, 12u);

  ASSERT_TRUE(send("caret"));
  const auto caretOnly = pollFor([&] {
    auto f = reader_.focusedField(*app);
    return (f && f->selectedText && f->selectedText->empty()) ? f : std::nullopt;
  });
  ASSERT_TRUE(caretOnly);
  EXPECT_EQ(caretOnly->caret, 8u);
  EXPECT_EQ(caretOnly->selection, (Utf16Range{8, 0}));

  ASSERT_TRUE(send("password"));
  const auto password = pollFor([&] {
    auto f = reader_.focusedField(*app);
    return (f && f->isPassword) ? f : std::nullopt;
  });
  ASSERT_TRUE(password);
  EXPECT_EQ(password->text, std::nullopt);
  EXPECT_EQ(password->selectedText, std::nullopt);
}

// A process asking the bus for its own focused field would wait on itself whenever the asking thread is
// the one that answers; its own fields are never asked for, even from a thread where the answer could come.
TEST_F(AtspiWindow, OwnProcessFieldsAreNeverAskedForOverTheBus) {
  const auto app = pollFor([&] {
    auto a = reader_.frontApplication();
    return (a && a->pid == window_.processId()) ? a : std::nullopt;
  });
  ASSERT_TRUE(app) << "the test window never became the active accessible window";
  ASSERT_TRUE(send("own-field", "own-field none"));
}

// A check the accessibility thread cannot answer in time, because it is still inside a slow call to
// some busy application, says nothing about the permission; the desktop's switch turned off does.
TEST(AtspiTextFieldTrust, ABusyAccessibilityThreadIsNoWithdrawnPermissionButTheSwitchOffIs) {
  requireService(std::getenv("DISPLAY") != nullptr, "an X display (run under scripts/test-env)");
  const auto wasOn = AccessibilitySwitch::read();
  requireService(wasOn.has_value(), "the AT-SPI bus");
  struct Restore {
    bool on;
    ~Restore() { AccessibilitySwitch::write(on); }
  } restore{*wasOn};
  ASSERT_TRUE(AccessibilitySwitch::write(true));
  AtspiTextFieldAccess access;
  EXPECT_TRUE(access.isTrusted());

  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  EXPECT_FALSE(AtspiThread::shared().call([released] { released.wait(); return true; }, std::chrono::milliseconds(10)));
  EXPECT_TRUE(access.isTrusted()) << "a busy accessibility thread was taken for a withdrawn permission";
  release.set_value();

  ASSERT_TRUE(AccessibilitySwitch::write(false));
  EXPECT_TRUE(pollFor([&] { return !access.isTrusted(); }));
}

// The window of the test above; selected only in the child process.
TEST(AtspiTestWindow, DISABLED_Serve) {
  if (std::getenv(kWindowFlag) == nullptr) GTEST_SKIP();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* line = new QLineEdit(kLineText);
  auto* password = new QLineEdit(QStringLiteral("secret"));
  password->setEchoMode(QLineEdit::Password);
  layout->addWidget(line);
  layout->addWidget(password);
  window.setWindowTitle(QStringLiteral("koravo accessibility test"));
  window.show();
  window.activateWindow();
  line->setFocus();
  line->setSelection(6, 6);

  QDeadlineTimer deadline(10000);
  while (!window.isActiveWindow() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(window.isActiveWindow());
  std::cout << "ready" << std::endl;

  QSocketNotifier commands(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    std::string command;
    if (!std::getline(std::cin, command)) {
      QCoreApplication::quit();
      return;
    }
    if (command == "caret") {
      line->setCursorPosition(8);
    } else if (command == "password") {
      password->setFocus();
      password->selectAll();
    } else if (command == "own-field") {
      // Asked from a worker, so this thread stays free to answer the bus.
      AccessibleTextPort::ElementPtr element;
      std::thread asking([&] { element = AtspiTextFieldAccess().focusedElement(getpid()); });
      QDeadlineTimer wait(10000);
      std::atomic<bool> done{false};
      std::thread joiner([&] {
        asking.join();
        done = true;
      });
      while (!done && !wait.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      joiner.join();
      std::cout << (element ? "own-field found" : "own-field none") << std::endl;
      return;
    }
    QCoreApplication::processEvents();
    std::cout << "ok" << std::endl;
  });
  QCoreApplication::exec();
}

}  // namespace
}  // namespace koravo
