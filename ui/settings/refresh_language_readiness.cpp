/*
 * Runs the refresh callback when the view appears and again at each interval until it hides. An
 * event filter on the view starts and stops the cycle, and a return to the active application
 * state refreshes outside it. Each tick schedules the next, so a nonzero timer_ marks a pending
 * one.
 */
#include "ui/settings/refresh_language_readiness.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace koravo {

RefreshLanguageReadiness::RefreshLanguageReadiness(QWidget& view, Scheduler& scheduler, std::function<void()> refresh)
    : QObject(&view), scheduler_(scheduler), refresh_(std::move(refresh)) {
  view.installEventFilter(this);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive && refresh_) refresh_();
    });
  }
  if (view.isVisible()) start();
}

RefreshLanguageReadiness::~RefreshLanguageReadiness() { stop(); }

bool RefreshLanguageReadiness::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) start();
  if (event->type() == QEvent::Hide) stop();
  return QObject::eventFilter(watched, event);
}

void RefreshLanguageReadiness::start() {
  if (timer_ != 0) return;
  tick();
}

void RefreshLanguageReadiness::stop() {
  if (timer_ == 0) return;
  scheduler_.cancel(timer_);
  timer_ = 0;
}

void RefreshLanguageReadiness::tick() {
  if (refresh_) refresh_();
  // The scheduled call may arrive after destruction or a stop, so both are checked before ticking
  // again.
  QPointer<RefreshLanguageReadiness> self(this);
  timer_ = scheduler_.schedule(kInterval, [self] {
    if (!self || self->timer_ == 0) return;
    self->tick();
  });
}

}  // namespace koravo
