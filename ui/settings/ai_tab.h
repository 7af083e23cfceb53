// The AI tab: builds the AI form from the settings, the stored keys and the readiness snapshot, and
// starts the form afresh after every key save or delete.
#pragma once

#include "app/settings/ai_tab_model.h"
#include "ui/settings/ai_model_form.h"
#include "ui/settings/deferred_refresh.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace koravo {

class PermissionStatus;
class Scheduler;

class AITab : public QWidget {
  Q_OBJECT
 public:
  AITab(TandelSettings& settings, SecretStore& secrets, PermissionStatus& readiness, Scheduler& scheduler,
        std::function<bool()> onDeviceAvailable, std::function<AppleIntelligenceReadiness()> onDeviceReadiness,
        std::function<void()> openOnDeviceSettings, QWidget* parent = nullptr);
  ~AITab() override;

  AITabModel& model() { return model_; }
  AIModelForm* form() const { return form_; }
  // Re-reads everything the form shows; a new key revision replaces the form.
  void refresh();

 private:
  AIModelForm::Values values() const;
  void rebuildForm();

  AITabModel model_;
  PermissionStatus& readiness_;
  std::function<void()> openOnDeviceSettings_;
  QVBoxLayout* layout_ = nullptr;
  QPointer<AIModelForm> form_;
  int formRevision_ = 0;
  APIProvider drawnProvider_ = APIProvider::openAI;
  DeferredRefresh refreshLater_{this, [this] { refresh(); }};
};

}  // namespace koravo
