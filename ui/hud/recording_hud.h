// The recording HUD: the capsule drawing the dictation controller's HUD status, shown in the HUD panel
// when the controller asks for it and hidden when it asks again.
#pragma once

#include "app/dictation/hud_model.h"
#include "ui/hud/hud_view.h"

#include <QObject>
#include <QPointer>

namespace koravo {

class DictationController;
class HUDPanel;

// What the capsule shows for a status, in the display language.
HUDPresentation hudPresentation(const HUDStatus& status);

// A capsule that follows the controller's observable values.
class RecordingHUD : public HUDView {
  Q_OBJECT
 public:
  explicit RecordingHUD(DictationController& controller, QWidget* parent = nullptr);

  void refresh();

 private:
  QPointer<DictationController> controller_;
};

// Puts a new recording HUD into the panel on every show request and hides the panel on every hide.
class RecordingHUDPresenter : public QObject {
  Q_OBJECT
 public:
  RecordingHUDPresenter(DictationController& controller, HUDPanel& panel, QObject* parent = nullptr);

 private:
  DictationController& controller_;
  HUDPanel& panel_;
};

}  // namespace koravo
