#include "platform/linux/qtaudio/qt_audio_thread.h"

#include <QMediaDevices>
#include <QMetaObject>

namespace koravo {

QtAudioThread::QtAudioThread() {
  thread_.setObjectName("koravo-audio");
  thread_.start(QThread::TimeCriticalPriority);
  context_ = new QObject;
  context_->moveToThread(&thread_);
  call([this] { devices_ = new QMediaDevices(context_); });
}

QtAudioThread::~QtAudioThread() {
  call([this] {
    delete context_;  // and the device watcher with it
    context_ = nullptr;
  });
  thread_.quit();
  thread_.wait();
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
