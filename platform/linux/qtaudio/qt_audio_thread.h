#pragma once
// The one thread with a Qt event loop on which every microphone source runs and delivers its buffers (the
// engines' audio thread), with the device-change notifications of Qt Multimedia delivered there too.

#include <QAudioDevice>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <string>

class QMediaDevices;

namespace koravo {

class PulseDeviceWatcher;

class QtAudioThread {
 public:
  QtAudioThread();
  ~QtAudioThread();

  // Runs the call on the audio thread and waits for it; runs it directly when already there.
  void call(const std::function<void()>& work);
  bool isCurrent() const;
  QObject* context() const { return context_; }
  QMediaDevices* mediaDevices() const { return devices_; }
  PulseDeviceWatcher& deviceWatcher() const { return *watcher_; }
  // The input the sound server records from by default at this moment; Qt's own default where no server
  // names one that Qt lists. Waits for the server's answer; any thread may ask.
  QAudioDevice defaultInput();

 private:
  QThread thread_;
  QObject* context_ = nullptr;       // lives on the audio thread
  QMediaDevices* devices_ = nullptr;  // lives on the audio thread
  std::unique_ptr<PulseDeviceWatcher> watcher_;
  std::string unlisted_;  // audio thread: the server's default last found missing from Qt's list
};

}  // namespace koravo
