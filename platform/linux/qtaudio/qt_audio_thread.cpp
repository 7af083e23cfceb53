#include "platform/linux/qtaudio/qt_audio_thread.h"

#include <QMediaDevices>
#include <QMetaObject>

#include "KoravoCore/log/debug_log.h"
#include "platform/linux/pulse/pulse_device_watcher.h"

namespace koravo {

QtAudioThread::QtAudioThread() : watcher_(std::make_unique<PulseDeviceWatcher>()) {
  thread_.setObjectName("koravo-audio");
  thread_.start(QThread::TimeCriticalPriority);
  context_ = new QObject;
  context_->moveToThread(&thread_);
  call([this] { devices_ = new QMediaDevices(context_); });
}

QtAudioThread::~QtAudioThread() {
  watcher_.reset();
  call([this] {
    delete context_;  // and the device watcher with it
    context_ = nullptr;
  });
  thread_.quit();
  thread_.wait();
}

QAudioDevice QtAudioThread::defaultInput() {
  // Asked of the server each time: Qt 6.4 marks no default on PulseAudio and never follows a new one.
  const std::optional<std::string> name = watcher_->askDefaultSourceName();
  QAudioDevice device;
  call([&] {
    if (name) {
      // Qt's PulseAudio backend knows each source by the server's name for it.
      const QByteArray id = QByteArray::fromStdString(*name);
      for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        if (input.id() == id) {
          device = input;
          unlisted_.clear();
          return;
        }
      }
    }
    device = QMediaDevices::defaultAudioInput();
    // An output's monitor is never listed, and a source that just came may not be listed yet.
    if (name && *name != unlisted_) {
      unlisted_ = *name;
      debugLog("[Audio] default input " + *name + " is not among the inputs; recording from " +
               device.description().toStdString());
    }
  });
  return device;
}

bool QtAudioThread::isCurrent() const { return QThread::currentThread() == &thread_; }

void QtAudioThread::call(const std::function<void()>& work) {
  if (isCurrent()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(context_, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

}  // namespace koravo
