// The first-run guide's window controller: opens the guide (or raises the open one), installs the trial
// capture on the dictation controller, finishes or closes the guide, and cleans up when the window
// closes. One instance lives for the whole run. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include "app/dictation/dictation_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace koravo {

class DefaultsStore;
class HotkeyPreferences;
class MicrophoneCheck;
class OnboardingContent;
class OnboardingGuide;
class OnboardingSession;
class PermissionStatus;
class SecretStore;
class TandelSettings;

class OnboardingWindow : public QObject {
  Q_OBJECT
 public:
  struct Services {
    TandelSettings& settings;
    HotkeyPreferences& shortcuts;
    PermissionStatus& status;
    DefaultsStore& defaults;
    MicrophoneCheck& microphone;
    // Where the Avalon key is kept; the guide only asks whether there is one.
    SecretStore& secrets;
    // What leaves the machine under the current settings.
    std::function<std::string()> outbound;
    std::function<void()> openConnections;
    // Whether the window is the one that takes key presses; the desktop's active window by default.
    std::function<bool(const QWidget&)> isKeyWindow;
    // Whether a tray host shows the application's icon (its menu is the way back to the guide); by
    // default what the desktop says at the moment.
    std::function<bool()> trayAvailable;
  };

  explicit OnboardingWindow(Services services, QObject* parent = nullptr);
  ~OnboardingWindow() override;

  void show(DictationController& dictation);
  // Closes the window, if one is open, without finishing the guide.
  void close();

  // What the controller asks at each key press.
  std::optional<DictationController::OnboardingCapture> trialCapture();

  QWidget* window() const { return window_; }
  OnboardingContent* content() const { return content_; }
  OnboardingGuide* guide() const { return guide_; }
  OnboardingSession* session() const;

 private:
  class Frame;
  void finish();
  void render();
  void windowWillClose();
  void releaseClosedWindows();

  Services services_;
  QPointer<QWidget> window_;
  std::vector<QPointer<QWidget>> closed_;
  QPointer<DictationController> dictation_;
  OnboardingContent* content_ = nullptr;
  OnboardingGuide* guide_ = nullptr;
};

}  // namespace koravo
