#pragma once
// The one thread with a Qt event loop on which every microphone source runs and delivers its buffers (the
// engines' audio thread), with the device-change notifications of Qt Multimedia delivered there too.

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class QMediaDevices;

namespace koravo {

class QtAudioThread {
 public:
  QtAudioThread();
  ~QtAudioThread();

  // Runs the call on the audio thread and waits for it; runs it directly when already there.
  void call(const std::function<void()>& work);
  bool isCurrent() const;
  QObject* context() const { return context_; }
  QMediaDevices* mediaDevices() const { return devices_; }

 private:
  QThread thread_;
  QObject* context_ = nullptr;       // lives on the audio thread
  QMediaDevices* devices_ = nullptr;  // lives on the audio thread
};

}  // namespace koravo
