// Waiting on other processes (windows, servers, the sound server) from a test on the Qt main thread.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace koravo::test {

// Runs the event loop until `done` holds or `limit` passes; waits on other processes, never on the
// code's own timers (those run on a manual scheduler).
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > limit.count()) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace koravo::test
