// The AI form: which model rewrites text (on-device or the user's own API), the provider, its model
// name, the custom base address and the API key field. It holds no settings: it shows the values it is
// given and reports edits through its actions; only the typed key and its error are its own.
#pragma once

#include "KoravoCore/llm/api_provider.h"
#include "KoravoCore/llm/apple_intelligence_readiness.h"
#include "KoravoCore/llm/model_preference.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace koravo {

class AppleReadinessView;

class AIModelForm : public QWidget {
  Q_OBJECT
 public:
  struct Values {
    ModelPreference preference = ModelPreference::onDevice;
    APIProvider provider = APIProvider::openAI;
    std::string model;
    std::string customBaseURL;
    AppleIntelligenceReadiness appleReadiness = AppleIntelligenceReadiness::unknown;
    bool hasKey = false;
    bool baseURLProblem = false;
    std::optional<std::string> statusLine;
  };
  struct Actions {
    std::function<void(ModelPreference)> setPreference;
    std::function<void(APIProvider)> setProvider;
    std::function<void(const std::string&)> setModel;
    std::function<void(const std::string&)> setCustomBaseURL;
    std::function<void()> onOpenSystemSettings;
    std::function<void()> onRefresh;
    // Stores a trimmed, non-empty key; returns the error text, or none on success.
    std::function<std::optional<std::string>(const std::string&)> onSaveKey;
    std::function<void()> onDeleteKey;
  };

  AIModelForm(Values values, Actions actions, QWidget* parent = nullptr);

  // New values from the bindings; the typed key and its error stay.
  void update(const Values& values);
  const std::string& keyDraft() const { return keyDraft_; }
  const std::optional<std::string>& keyError() const { return keyError_; }
  // Saves the typed key unless it is blank.
  void commitKeyDraft();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void redraw();

  Values values_;
  Actions actions_;
  std::string keyDraft_;
  std::optional<std::string> keyError_;
  QRadioButton* onDeviceChoice_ = nullptr;
  QRadioButton* ownAPIChoice_ = nullptr;
  QWidget* readinessSection_ = nullptr;
  AppleReadinessView* readiness_ = nullptr;
  QWidget* apiSection_ = nullptr;
  QComboBox* providerPicker_ = nullptr;
  QWidget* baseURLRow_ = nullptr;
  QLineEdit* baseURLField_ = nullptr;
  QLabel* baseURLProblem_ = nullptr;
  QLineEdit* modelField_ = nullptr;
  QToolButton* suggestions_ = nullptr;
  QLineEdit* keyField_ = nullptr;
  QPushButton* saveKeyButton_ = nullptr;
  QPushButton* deleteKeyButton_ = nullptr;
  QLabel* keyErrorLabel_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

}  // namespace koravo
