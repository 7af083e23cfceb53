// Several voice-launch candidates become one question: the session awaits the chosen id, or nothing when
// the user cancels, presses Esc or lets the 20-second time-out pass. Main thread only.
#pragma once

#include "KoravoCore/launch/voice_launch.h"
#include "KoravoCore/support/clock.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

// The floating panel the picker shows its rows in; the view lives in ui/launch.
class LaunchPickerPanel {
 public:
  virtual ~LaunchPickerPanel() = default;
  // `onSelect` takes a row's id; `onCancel` is the close button.
  virtual void show(const std::vector<VoiceLaunchController::Choice>& choices,
                    std::function<void(std::string)> onSelect, std::function<void()> onCancel) = 0;
  virtual void hide() = 0;
  // A floating panel lets clicks through unless it is asking.
  virtual void setAcceptsMouse(bool accepts) = 0;
};

class VoiceLaunchPicker : public QObject {
  Q_OBJECT
 public:
  using Decision = std::function<void(std::optional<std::string>)>;
  static constexpr Duration kTimeout = std::chrono::seconds(20);

  VoiceLaunchPicker(std::unique_ptr<LaunchPickerPanel> panel, Scheduler& scheduler, QObject* parent = nullptr);
  ~VoiceLaunchPicker() override;

  // Stores the decision, shows the rows and starts the time-out. An earlier open question is not
  // answered here: callers finish it first.
  void show(Decision decision, const std::vector<VoiceLaunchController::Choice>& choices);
  // Answers the open question with the id (nothing = no choice) and closes the panel; does nothing when
  // no question is open, so it may be called at any time.
  void finish(std::optional<std::string> id);

  // finish(nothing), show, and the answer.
  QCoro::Task<std::optional<std::string>> ask(std::vector<VoiceLaunchController::Choice> choices);

  bool isOpen() const { return static_cast<bool>(decision_); }
  LaunchPickerPanel& panel() { return *panel_; }

 private:
  std::unique_ptr<LaunchPickerPanel> panel_;
  Scheduler& scheduler_;
  Decision decision_;
  TimerId timeout_ = 0;
};

}  // namespace koravo
