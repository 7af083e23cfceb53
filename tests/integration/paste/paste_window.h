// A one-field window in its own process, Qt (tests/helpers/paste_target_window.cpp) or GTK
// (tests/helpers/gtk_target_window.py), read back through what it reports on stdout.
#pragma once

#include "tests/support/event_pump.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/types.h>

namespace koravo::test {

// Runs a one-field window as a child process and drives it with one command per line on stdin. The
// child reports on stdout, where readLines() turns its lines into the remembered text and flags,
// and the waiting methods poll those until they match or time runs out. start() has to succeed
// before the commands have anyone to talk to.
inline QString pasteWindowProgram() {
  const char* dir = std::getenv("KORAVO_TEST_BINARY_DIR");
  return QString::fromLocal8Bit(dir != nullptr ? dir : ".") + QStringLiteral("/tests/koravo_paste_target_window");
}

inline QString gtkWindowScript() {
  const char* dir = std::getenv("KORAVO_TEST_BINARY_DIR");
  return QString::fromLocal8Bit(dir != nullptr ? dir : ".") + QStringLiteral("/tests/koravo_gtk_target_window.py");
}

enum class Toolkit { qt, gtk };

class PasteWindow {
 public:
  // Closing stdin lets the child end by itself; after 3 seconds it is killed, and the second wait
  // collects it so that QProcess is not destroyed while running. The kill also ends a child that a
  // test left stopped with SIGSTOP.
  ~PasteWindow() {
    if (process_.state() != QProcess::NotRunning) {
      process_.closeWriteChannel();
      if (!process_.waitForFinished(3000)) process_.kill();
      process_.waitForFinished(3000);
    }
  }

  bool start(const QString& title, Toolkit toolkit = Toolkit::qt) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    // An inherited NO_AT_BRIDGE would keep a GTK window off the accessibility bus.
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start, so that an early READY is not missed.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    if (toolkit == Toolkit::gtk) {
      // The system's interpreter: its GObject bindings are the Debian packages.
      process_.start(QStringLiteral("/usr/bin/python3"), {gtkWindowScript(), title});
    } else {
      process_.start(pasteWindowProgram(), {title});
    }
    if (!process_.waitForStarted(5000)) return false;
    return pumpUntil([this] { return ready_; }, std::chrono::seconds(10));
  }

  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
  const std::string& text() const { return text_; }

  bool waitForText(const std::string& expected, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return pumpUntil([&] { return text_ == expected; }, limit);
  }
  // The window goes away while the process keeps running.
  bool hide() {
    command("HIDE");
    return pumpUntil([this] { return hidden_; }, std::chrono::seconds(10));
  }
  bool clear() {
    command("CLEAR");
    return waitForText("");
  }
  void command(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(1000);
  }
  // Sets the field's text with the caret at `caret` (UTF-16 units) and waits until it shows.
  bool set(const std::string& text, std::size_t caret) {
    // Base64 keeps spaces and line breaks in the text from splitting the command. The wait covers
    // the text alone; a test that depends on the caret checks it on the accessibility bus.
    command("SET " + QByteArray::fromStdString(text).toBase64() + ' ' + QByteArray::number(qulonglong(caret)));
    return waitForText(text);
  }
  void select(std::size_t from, std::size_t to) {
    command("SELECT " + QByteArray::number(qulonglong(from)) + ' ' + QByteArray::number(qulonglong(to)));
  }
  void caret(std::size_t at) { command("CARET " + QByteArray::number(qulonglong(at))); }
  // As if the user typed `text` at the caret.
  void type(const std::string& text) { command("TYPE " + QByteArray::fromStdString(text).toBase64()); }

 private:
  void readLines() {
    // One signal can bring several lines, and an unfinished one stays buffered until its rest
    // arrives.
    while (process_.canReadLine()) {
      const QByteArray line = process_.readLine().trimmed();
      if (line == "READY") ready_ = true;
      if (line == "HIDDEN") hidden_ = true;
      // Skips the tag and the space after it: "TEXT YWJj" gives "abc". An empty field leaves a
      // bare "TEXT" after trimming, for which mid(5) is empty.
      if (line.startsWith("TEXT")) text_ = QByteArray::fromBase64(line.mid(5)).toStdString();
    }
  }

  QProcess process_;
  std::string text_;
  bool ready_ = false;
  bool hidden_ = false;
};

}  // namespace koravo::test
