// The voice-launch picker's floating panel: a dark rounded card with a header and close button, the
// candidate rows in a list of at most 230 points, and a footer. It never takes the focus from the
// application the user was working in. On a desktop without a compositor only the rounded card shows.
#pragma once

#include "app/launch/voice_launch_picker.h"
#include "platform/ports/desktop_compositing.h"
#include "ui/support/compositing_fallback.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace koravo {

class VoiceLaunchChoices : public QWidget, public LaunchPickerPanel {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kListMaxHeight = 230;

  explicit VoiceLaunchChoices(DesktopCompositing& compositing = assumedCompositing(), QWidget* parent = nullptr);

  void show(const std::vector<VoiceLaunchController::Choice>& choices, std::function<void(std::string)> onSelect,
            std::function<void()> onCancel) override;
  void hide() override;
  void setAcceptsMouse(bool accepts) override;

  QToolButton* closeButton() const { return close_; }
  QScrollArea* list() const { return list_; }
  // The row buttons, in order.
  QList<QWidget*> rows() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeOnScreen();
  QRegion cardShape() const;

  QLabel* title_ = nullptr;
  QToolButton* close_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* rowsHost_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QLabel* footer_ = nullptr;
  std::function<void()> onCancel_;
  CompositingFallback fallback_;
};

}  // namespace koravo
