// The whole first-run guide window's content: a sidebar with the mark, the five steps and a note; a page
// area with the step's header and page; a footer with the buttons. It shows the values it is given and
// calls its actions; it keeps no state of its own.
#pragma once

#include "KoravoCore/onboarding/onboarding_progress.h"
#include "app/permissions/microphone_check.h"
#include "app/permissions/permission_status.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace koravo {

class FocusRing;
class OnboardingPages;

struct OnboardingContentValues {
  std::string appName = "Koravo Voice";
  std::string shortcut;
  std::string shortcutKeyCap;  // the big name on the key cap; the whole shortcut when empty
  OnboardingProgress progress;
  PermissionSnapshot snapshot;
  bool engineReady = false;
  std::string localeIdentifier;
  SpeechProvider speechProvider = SpeechProvider::apple;
  bool readsInputContext = false;
  bool keepsAudio = false;
  std::string outbound;
  std::string trial;
  std::string partial;
  bool recording = false;
  bool processing = false;
  std::optional<std::string> trialError;
  bool trialErrorIsUploadFailure = false;  // the voice was heard: no advice about the microphone
  std::string handsFreeShortcut;
  bool reduceMotion = false;
  // What readiness does not tell: whether the default input delivers audio, and whether the chosen Avalon
  // service has no key yet.
  MicrophoneCheckResult microphone;
  bool avalonKeyMissing = false;
  // While the key is missing and no keyring service could keep one: what to install, in words.
  std::optional<std::string> keyringProblem;
  // A tray host shows the icon whose menu opens the settings, the history and this guide.
  bool trayAvailable = true;

  // The permissions are granted and the engine is ready for the current language.
  bool ready() const { return snapshot.isReady() && engineReady; }
  // Ready, and yet what is said would not become text.
  bool readyButNotHeard() const { return ready() && (microphone.failed() || avalonKeyMissing); }
};

struct OnboardingContentActions {
  std::function<void(const PermissionRow&)> perform;
  // The three settings the pages write directly.
  std::function<void(const std::string&)> setLocaleIdentifier;
  std::function<void(bool)> setReadsInputContext;
  std::function<void(bool)> setKeepsAudio;
  std::function<void()> openConnections;
  std::function<void()> onBack;
  std::function<void()> onNext;
  std::function<void()> onSkipTrial;
  std::function<void()> onLater;
};

class OnboardingContent : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 640;

  explicit OnboardingContent(OnboardingContentActions actions, QWidget* parent = nullptr);

  void setValues(const OnboardingContentValues& values);
  const OnboardingContentValues& values() const { return values_; }

  QScrollArea* scrollArea() const { return scroll_; }
  // The visible page (of the current step).
  QWidget* currentPage() const;
  QLabel* titleLabel() const { return title_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* laterButton() const { return later_; }
  // "あとで設定する" first says how the guide comes back (from the tray's menu, or at the next start without
  // a tray), with a button that closes it and one that keeps it open.
  QWidget* laterNotice() const { return laterNotice_; }
  QPushButton* closeNowButton() const { return closeNow_; }
  QPushButton* keepOpenButton() const { return keepOpen_; }
  // Each step's marker in the sidebar: "−", the step number, or empty when the check icon shows.
  QString stepMarker(OnboardingStep step) const;
  bool stepChecked(OnboardingStep step) const;
  QString stepAccessibleValue(OnboardingStep step) const;
  // The ring around the button that holds the keyboard focus.
  FocusRing* focusRing() const { return focusRing_; }

 protected:
  // Return and Enter press the step's main button, as a dialog's default button, wherever the focus is.
  void keyPressEvent(QKeyEvent* event) override;
  // The main button, as a default button, takes Return with any modifier: Ctrl+Return and Shift+Return are
  // other keys, which press nothing.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();
  // At a step's start the main button takes the focus, so that no other button (「あとで設定する」 closes the
  // guide) holds it; while it is disabled the focus rests on no button, and it takes the focus once enabled.
  // So it does when the button that held the focus went (a row's button once its permission is there).
  void focusMainButton(bool stepStarted, bool focusWent);
  void later();
  void showLaterNotice(bool shown);

  OnboardingContentActions actions_;
  OnboardingContentValues values_;
  bool hasValues_ = false;
  struct StepRow {
    QLabel* marker = nullptr;
    QWidget* check = nullptr;
    QLabel* name = nullptr;
    QWidget* row = nullptr;
  };
  std::array<StepRow, 5> steps_{};
  QLabel* appName_ = nullptr;
  QLabel* counter_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  OnboardingPages* pages_ = nullptr;
  QPushButton* later_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QWidget* laterNotice_ = nullptr;
  QLabel* laterText_ = nullptr;
  QPushButton* closeNow_ = nullptr;
  QPushButton* keepOpen_ = nullptr;
  FocusRing* focusRing_ = nullptr;
};

}  // namespace koravo
