#include "ui/settings/ai_tab.h"

#include "app/permissions/permission_status.h"
#include "app/shell/tandel_settings.h"
#include "ui/settings/refresh_language_readiness.h"

#include <QVBoxLayout>

namespace koravo {

AITab::AITab(TandelSettings& settings, SecretStore& secrets, PermissionStatus& readiness, Scheduler& scheduler,
             std::function<bool()> onDeviceAvailable, std::function<AppleIntelligenceReadiness()> onDeviceReadiness,
             std::function<void()> openOnDeviceSettings, QWidget* parent)
    : QWidget(parent),
      model_(settings, secrets, std::move(onDeviceAvailable), std::move(onDeviceReadiness)),
      readiness_(readiness),
      openOnDeviceSettings_(std::move(openOnDeviceSettings)) {
  setObjectName("aiTab");
  layout_ = new QVBoxLayout(this);
  rebuildForm();
  new RefreshLanguageReadiness(*this, scheduler, [this] {  // owned by the tab
    readiness_.refreshLanguage();
    refresh();
  });
  connect(&settings, &TandelSettings::willChange, this, [this] { refreshLater_.request(); });
  connect(&readiness_, &PermissionStatus::snapshotChanged, this, &AITab::refresh);
}

AIModelForm::Values AITab::values() const {
  const TandelSettings& settings = model_.settings();
  AIModelForm::Values values;
  values.preference = settings.modelPreference();
  values.provider = model_.provider();
  values.model = model_.readModel(values.provider);
  values.customBaseURL = settings.customBaseURL();
  values.appleReadiness = model_.appleReadiness();
  values.hasKey = model_.hasKey();
  values.baseURLProblem = model_.baseURLProblem();
  values.statusLine = model_.statusLine();
  return values;
}

AITab::~AITab() {
  // Hiding the form ends its key draft with a save through this tab's actions: it must happen while the tab
  // is whole, not from the base class's destructor, which hides the children too. A draft stays after a save
  // that failed (no keyring).
  if (form_) form_->hide();
}

void AITab::refresh() {
  if (formRevision_ != model_.keyRevision()) {
    rebuildForm();
    return;
  }
  drawnProvider_ = model_.provider();
  if (form_) form_->update(values());
}

void AITab::rebuildForm() {
  if (form_) {
    form_->hide();
    form_->deleteLater();
  }
  formRevision_ = model_.keyRevision();
  AIModelForm::Actions actions;
  TandelSettings& settings = model_.settings();
  actions.setPreference = [&settings](ModelPreference preference) { settings.setModelPreference(preference); };
  actions.setProvider = [&settings](APIProvider provider) { settings.setApiProvider(provider); };
  drawnProvider_ = model_.provider();
  // The model field and the key buttons act for the provider shown when the tab last drew.
  actions.setModel = [this](const std::string& model) { model_.writeModel(drawnProvider_, model); };
  actions.setCustomBaseURL = [&settings](const std::string& url) { settings.setCustomBaseURL(url); };
  actions.onOpenSystemSettings = openOnDeviceSettings_;
  actions.onRefresh = [this] { readiness_.refreshLanguage(); refresh(); };
  actions.onSaveKey = [this](const std::string& key) {
    auto error = model_.saveKey(key, drawnProvider_);
    // The form is replaced once it has finished the action that saved.
    if (!error) QMetaObject::invokeMethod(this, &AITab::refresh, Qt::QueuedConnection);
    return error;
  };
  actions.onDeleteKey = [this] {
    model_.deleteKey(drawnProvider_);
    QMetaObject::invokeMethod(this, &AITab::refresh, Qt::QueuedConnection);
  };
  form_ = new AIModelForm(values(), std::move(actions), this);
  layout_->addWidget(form_);
}

}  // namespace koravo
