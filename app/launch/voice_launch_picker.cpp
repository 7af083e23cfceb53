/*
 * Turns a callback-driven panel into an awaitable question. ask closes an earlier question, then
 * show stores the decision and arms the timer; a row click, the close button and the time-out all
 * end in finish, which delivers the answer and wakes the waiting coroutine.
 */
#include "app/launch/voice_launch_picker.h"

#include "app/speech/one_shot_event.h"

#include <QCoreApplication>
#include <QPointer>

namespace koravo {

VoiceLaunchPicker::VoiceLaunchPicker(std::unique_ptr<LaunchPickerPanel> panel, Scheduler& scheduler, QObject* parent)
    : QObject(parent), panel_(std::move(panel)), scheduler_(scheduler) {}

VoiceLaunchPicker::~VoiceLaunchPicker() { finish(std::nullopt); }

void VoiceLaunchPicker::show(Decision decision, const std::vector<VoiceLaunchController::Choice>& choices) {
  decision_ = std::move(decision);
  // A late click or time-out after the picker is gone does nothing.
  QPointer<VoiceLaunchPicker> self(this);
  panel_->setAcceptsMouse(true);
  panel_->show(
      choices,
      [self](std::string id) {
        if (self) self->finish(std::move(id));
      },
      [self] {
        if (self) self->finish(std::nullopt);
      });
  if (timeout_ != 0) scheduler_.cancel(timeout_);
  timeout_ = scheduler_.schedule(kTimeout, [self] {
    if (!self) return;
    // This timer has fired, so its id is cleared before finish could try to cancel it.
    self->timeout_ = 0;
    self->finish(std::nullopt);
  });
}

void VoiceLaunchPicker::finish(std::optional<std::string> id) {
  if (!decision_) return;
  // Taken out and cleared before anything else runs, so a nested finish does nothing. It is called
  // last, when the picker is already closed and can take a new question.
  Decision decision = std::move(decision_);
  decision_ = nullptr;
  // Cancelled, so a stale timer never closes a later question.
  if (timeout_ != 0) scheduler_.cancel(timeout_);
  timeout_ = 0;
  panel_->hide();
  panel_->setAcceptsMouse(false);
  decision(std::move(id));
}

QCoro::Task<std::optional<std::string>> VoiceLaunchPicker::ask(std::vector<VoiceLaunchController::Choice> choices) {
  // show would overwrite an open decision, leaving its asker waiting forever.
  finish(std::nullopt);
  struct Answer {
    explicit Answer(QObject* context) : ready(context) {}
    OneShotEvent ready;
    std::optional<std::string> id;
  };
  auto answer = std::make_shared<Answer>(QCoreApplication::instance());
  show(
      [answer](std::optional<std::string> id) {
        answer->id = std::move(id);
        answer->ready.set();
      },
      choices);
  OneShotEvent::Awaiter answered = answer->ready.wait();
  co_await answered;
  co_return answer->id;
}

}  // namespace koravo
