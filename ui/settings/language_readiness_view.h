// Where the language model that rewrites text stands, from the readiness snapshot: the user's own API
// with its server, or the on-device model's state and what is missing.
#pragma once

#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "app/permissions/permission_status.h"

#include <QWidget>

class QLabel;

namespace koravo {

class LucideIcon;

class LanguageReadinessView : public QWidget {
  Q_OBJECT
 public:
  explicit LanguageReadinessView(QWidget* parent = nullptr);

  void show(const PermissionSnapshot& snapshot, AppleIntelligenceReadiness onDevice);

 private:
  LucideIcon* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
};

}  // namespace koravo
