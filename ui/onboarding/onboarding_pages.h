// The five pages of the first-run guide, one per step, of which only the current one is shown. A stacked
// widget would not do: its layout sizes it by its tallest page, so a short step would scroll into empty room.
#pragma once

#include "ui/onboarding/onboarding_content.h"

#include <QWidget>

#include <cstddef>

#include <string>
#include <vector>

class QFrame;
class QVBoxLayout;

namespace koravo {

class LucideIcon;
class PermissionRowView;

class OnboardingPages : public QWidget {
 public:
  OnboardingPages(const OnboardingContentActions& actions, QWidget* parent = nullptr);

  void update(const OnboardingContentValues& values);
  // The preparation step's subtitle, which counts the rows its page shows.
  static std::string preparationSubtitle(const OnboardingContentValues& values);
  // The page of the current step.
  QWidget* currentWidget() const;

 private:
  QWidget* addPage(const char* name, int spacing, QVBoxLayout** column);
  void buildWelcome();
  void buildPreparation();
  void buildTrial();
  void buildConnections();
  void buildCompletion();
  void updateWelcome(const OnboardingContentValues& v);
  void updatePreparation(const OnboardingContentValues& v);
  void updateTrial(const OnboardingContentValues& v);
  void updateConnections(const OnboardingContentValues& v);
  void updateCompletion(const OnboardingContentValues& v);

  const OnboardingContentActions& actions_;
  QVBoxLayout* stack_ = nullptr;
  std::vector<QWidget*> pages_;
  std::size_t current_ = static_cast<std::size_t>(-1);
  bool updating_ = false;

  // Welcome.
  QLabel* welcomeGlyph_ = nullptr;
  QLabel* welcomeShortcut_ = nullptr;
  QCheckBox* readsContext_ = nullptr;
  QCheckBox* keepsAudio_ = nullptr;
  QLabel* recognitionPlace_ = nullptr;
  QLabel* outbound_ = nullptr;
  // Preparation.
  QComboBox* language_ = nullptr;
  QVBoxLayout* permissionCards_ = nullptr;
  std::vector<QFrame*> cards_;
  std::vector<PermissionRowView*> cardRows_;
  std::vector<QLabel*> cardReasons_;
  LucideIcon* preparationIcon_ = nullptr;
  QLabel* preparationStatus_ = nullptr;
  // Trial.
  QLabel* trialGlyph_ = nullptr;
  QLabel* trialShortcut_ = nullptr;
  QLabel* trialHeadline_ = nullptr;
  QLabel* trialSample_ = nullptr;
  LucideIcon* trialIcon_ = nullptr;
  QLabel* trialStatus_ = nullptr;
  QWidget* trialBusy_ = nullptr;
  QLabel* trialResult_ = nullptr;
  QWidget* trialErrorRow_ = nullptr;
  QLabel* trialError_ = nullptr;
  QLabel* trialHint_ = nullptr;
  QFrame* trialKeyCard_ = nullptr;
  QLabel* trialKeyReason_ = nullptr;
  QPushButton* skip_ = nullptr;
  // Connections.
  PermissionRowView* languageRow_ = nullptr;
  // Completion.
  LucideIcon* doneIcon_ = nullptr;
  QFrame* completionKeyCard_ = nullptr;
  QLabel* completionKeyReason_ = nullptr;
  QLabel* trayNote_ = nullptr;
  QLabel* talkDetail_ = nullptr;
  QLabel* rewriteDetail_ = nullptr;
  QLabel* handsFree_ = nullptr;
};

}  // namespace koravo
