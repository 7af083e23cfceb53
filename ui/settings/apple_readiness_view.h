// One state of the on-device language model: its title with an icon, its explanation, and unless the
// model is ready, the buttons that open its system settings (when there is a way to) and check again.
#pragma once

#include "KoravoCore/llm/apple_intelligence_readiness.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace koravo {

class LucideIcon;

class AppleReadinessView : public QWidget {
  Q_OBJECT
 public:
  AppleReadinessView(AppleIntelligenceReadiness state, std::function<void()> openSettings,
                     std::function<void()> refresh, QWidget* parent = nullptr);

  AppleIntelligenceReadiness state() const { return state_; }
  void setState(AppleIntelligenceReadiness state);

 private:
  AppleIntelligenceReadiness state_;
  LucideIcon* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  QWidget* buttons_ = nullptr;
};

}  // namespace koravo
