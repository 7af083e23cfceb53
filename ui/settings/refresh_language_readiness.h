// Keeps the language part of the readiness snapshot fresh while a view is on screen: at once when it
// appears, every 2 seconds after, and whenever the application becomes active again.
#pragma once

#include "KoravoCore/support/clock.h"

#include <QObject>

#include <functional>

class QWidget;

namespace koravo {

class RefreshLanguageReadiness : public QObject {
  Q_OBJECT
 public:
  static constexpr Duration kInterval = std::chrono::seconds(2);

  // Follows `view`'s showing and hiding; `refresh` re-reads the language readiness.
  RefreshLanguageReadiness(QWidget& view, Scheduler& scheduler, std::function<void()> refresh);
  ~RefreshLanguageReadiness() override;

  bool running() const { return timer_ != 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void start();
  void stop();
  void tick();

  Scheduler& scheduler_;
  std::function<void()> refresh_;
  TimerId timer_ = 0;
};

}  // namespace koravo
