// A one-field Qt window in its own process (tests/helpers/paste_target_window.cpp), read back through
// what it reports on stdout.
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

inline QString pasteWindowProgram() {
  const char* dir = std::getenv("KORAVO_TEST_BINARY_DIR");
  return QString::fromLocal8Bit(dir != nullptr ? dir : ".") + QStringLiteral("/tests/koravo_paste_target_window");
}

class PasteWindow {
 public:
  ~PasteWindow() {
    if (process_.state() != QProcess::NotRunning) {
      process_.closeWriteChannel();
      if (!process_.waitForFinished(3000)) process_.kill();
      process_.waitForFinished(3000);
    }
  }

  bool start(const QString& title) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    process_.start(pasteWindowProgram(), {title});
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
  void command(const char* line) {
    process_.write(QByteArray(line) + '\n');
    process_.waitForBytesWritten(1000);
  }

 private:
  void readLines() {
    while (process_.canReadLine()) {
      const QByteArray line = process_.readLine().trimmed();
      if (line == "READY") ready_ = true;
      if (line == "HIDDEN") hidden_ = true;
      if (line.startsWith("TEXT")) text_ = QByteArray::fromBase64(line.mid(5)).toStdString();
    }
  }

  QProcess process_;
  std::string text_;
  bool ready_ = false;
  bool hidden_ = false;
};

}  // namespace koravo::test
