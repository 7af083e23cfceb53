#include "ui/hud/recording_hud.h"

#include "KoravoCore/i18n/strings.h"
#include "app/dictation/dictation_controller.h"
#include "ui/hud/hud_panel.h"

namespace koravo {

namespace {

bool carriesMode(const HUDStatus& status) {
  using Kind = HUDStatus::Kind;
  return status.kind == Kind::preparing || status.kind == Kind::listening || status.kind == Kind::noVoice ||
         status.kind == Kind::finalizing;
}

}  // namespace

HUDPresentation hudPresentation(const HUDStatus& status) {
  using Kind = HUDStatus::Kind;
  using Trailing = HUDPresentation::Trailing;
  HUDPresentation p;
  p.icon = iconFromRawValue(iconName(statusIcon(status))).value_or(Icon::mic);
  p.dimmedIcon = status.kind == Kind::finalizing &&
                 (status.mode == HUDMode::dictation || status.mode == HUDMode::edit);
  if (carriesMode(status)) {
    switch (status.mode) {
      case HUDMode::apps: p.modeLabel = localized("アプリ操作"); break;
      case HUDMode::links: p.modeLabel = localized("リンク呼び出し"); break;
      case HUDMode::search: p.modeLabel = localized("検索"); break;
      default: break;
    }
  }
  switch (status.kind) {
    case Kind::preparing:
      p.trailing = Trailing::text;
      p.text = localized("マイクを準備しています");
      break;
    case Kind::listening: p.trailing = Trailing::bars; break;
    case Kind::noVoice: p.trailing = Trailing::dimmedBars; break;
    case Kind::finalizing: p.trailing = Trailing::flatBars; break;
    case Kind::thinking:
      p.trailing = Trailing::rewriting;
      p.text = localized("書き換えています");
      break;
    case Kind::done:
      if (status.outcome && status.outcome->kind == HUDOutcome::Kind::failed) {
        p.trailing = Trailing::failure;
        p.text = statusText(status);
      }
      break;
  }
  p.editHighlight = status.kind == Kind::thinking || (carriesMode(status) && status.mode == HUDMode::edit);
  p.accessibleLabel = statusText(status);
  return p;
}

RecordingHUD::RecordingHUD(DictationController& controller, QWidget* parent)
    : HUDView(parent), controller_(&controller) {
  connect(&controller, &DictationController::changed, this, &RecordingHUD::refresh);
  connect(&controller, &DictationController::stateChanged, this, &RecordingHUD::refresh);
  refresh();
}

void RecordingHUD::refresh() {
  if (!controller_) return;
  setLevel(controller_->audioLevel());
  setPresentation(hudPresentation(controller_->hudStatus()));
}

RecordingHUDPresenter::RecordingHUDPresenter(DictationController& controller, HUDPanel& panel, QObject* parent)
    : QObject(parent), controller_(controller), panel_(panel) {
  connect(&controller, &DictationController::showHUDRequested, this,
          [this] { panel_.show(new RecordingHUD(controller_)); });
  connect(&controller, &DictationController::hideHUDRequested, this, [this] { panel_.hide(); });
  connect(&controller, &DictationController::agentEditingChanged, this, [this](bool editing) {
    HUDWindow* window = panel_.window();
    if (window == nullptr) return;
    // Giving up the keyboard re-shows the window without activation, which hands the focus back.
    window->setAcceptsKeyboard(editing);
    if (editing) window->activateWindow();
  });
}

}  // namespace koravo
