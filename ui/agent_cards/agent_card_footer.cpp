/*
 * Rebuilds the card's bottom section from the card model each time the model emits changed,
 * instead of updating widgets in place. rebuild() drops the old content, picks a status line,
 * progress line or button row by phase, and the row builders register their buttons through add(),
 * which is how button() and shownButtons() find them. Clicks go out through the model or the
 * confirm and cancel functions given to the constructor. The editor shortcut is made once,
 * outlives the rebuilds and looks its button up when pressed.
 */
#include "ui/agent_cards/agent_card_footer.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/agent/agent_card_model.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_button.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/progress_line.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace koravo {

namespace {

using Kind = AgentCardModel::Phase::Kind;

CardButton* secondary(QWidget* parent, std::optional<Icon> icon, const QString& hint, const QString& text) {
  return new CardButton(CardButton::Kind::secondary, icon, hint, text, AgentCardPalette::secondary(),
                        AgentCardPalette::tertiary(), parent);
}

CardButton* primary(QWidget* parent, std::optional<Icon> icon, const QString& hint, const QString& text) {
  return new CardButton(CardButton::Kind::primary, icon, hint, text, Qt::black, AgentCardPalette::tertiary(), parent);
}

QHBoxLayout* row(QWidget* widget, int spacing) {
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

// Keeps references to the scheduler and the model and uses them on later rebuilds and clicks, so
// both must outlive the footer. Either callback may be empty, because the click handlers test it
// before the call. The column layout has to exist before the first rebuild(), which adds the
// content through layout().
AgentCardFooter::AgentCardFooter(Scheduler& scheduler, AgentCardModel& model, std::function<void()> onConfirm,
                                 std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      model_(model),
      onConfirm_(std::move(onConfirm)),
      onCancel_(std::move(onCancel)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Command-Return presses 完了 while the editor is open (Control-Return here).
  done_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  // Window scope lets the shortcut fire while the focus is in another widget of the same window,
  // such as a text field outside the footer.
  done_->setContext(Qt::WindowShortcut);
  connect(done_, &QShortcut::activated, this, [this] {
    // Outside editing the map has no editorDone entry, so the key press does nothing. Going
    // through click() runs the same action as the mouse.
    if (auto* b = button(Button::editorDone); b != nullptr && b->isEnabled()) b->click();
  });
  connect(&model_, &AgentCardModel::changed, this, &AgentCardFooter::rebuild);
  rebuild();
}

CardButton* AgentCardFooter::button(Button which) const {
  const auto it = buttons_.find(which);
  return it == buttons_.end() ? nullptr : it->second.data();
}

QList<CardButton*> AgentCardFooter::shownButtons() const {
  QList<CardButton*> out;
  for (const auto& b : order_) {
    if (b) out << b.data();
  }
  return out;
}

// Registers a button under its role and connects its click. order_ follows the sequence of calls,
// so the row builders have to add buttons from left to right for shownButtons() to match the
// screen.
CardButton* AgentCardFooter::add(Button which, CardButton* button, std::function<void()> action) {
  buttons_[which] = button;
  order_ << button;
  connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  return button;
}

void AgentCardFooter::closeOpened() {
  model_.setOpened(std::nullopt);
  if (model_.onActivity) model_.onActivity();
}

void AgentCardFooter::rebuild() {
  // The old buttons may be in the middle of their own click: they go once the event loop is back.
  if (content_) {
    // Hidden at once so that the layout gives the old row no space while it waits for its
    // deletion.
    content_->hide();
    content_->deleteLater();
  }
  // These would otherwise still lead to the old row, and the raw pointers below would dangle once
  // it is deleted. A phase that builds no such widget leaves them null.
  buttons_.clear();
  order_.clear();
  status_ = nullptr;
  statusRow_ = nullptr;
  progress_ = nullptr;

  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto& phase = model_.phase();
  switch (phase.kind) {
    case Kind::done:
    case Kind::failed:
      column->addWidget(statusLine(content_, phase.kind == Kind::done, phase.text));
      // Without a close callback the status line stands alone, with no copy, link or close button.
      if (model_.onResultClose) column->addWidget(resultRow(content_, false));
      break;
    case Kind::working: {
      auto* line = new QWidget(content_);
      auto* layout = row(line, 0);
      layout->addStretch(1);
      progress_ = new ProgressLine(scheduler_, qs(model_.workingLabel()), line);
      progress_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
      layout->addWidget(progress_, 0, Qt::AlignVCenter);
      column->addWidget(line);
      // The same row as after the end, with copy and link disabled until a rebuild in the done or
      // failed phase creates them enabled.
      if (model_.onResultClose) column->addWidget(resultRow(content_, true));
      break;
    }
    case Kind::waiting:
      // Editing is tested first, so a card that has an opened item and is being edited shows the
      // editor's buttons.
      if (model_.editing()) {
        column->addWidget(editingRow(content_));
      } else if (!model_.opened()) {
        column->addWidget(waitingRow(content_));
      } else {
        column->addWidget(openedRow(content_));
      }
      break;
  }
  layout()->addWidget(content_);
  content_->show();
  // The rows can differ in height, so the surrounding layout is told to ask for the size again.
  updateGeometry();
}

// Edit sits at the left and the stretch pushes link, cancel and confirm to the right. Only cancel
// is unconditional: a model with no edit kind, link or confirm label yields a row with that single
// button.
QWidget* AgentCardFooter::waitingRow(QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = row(widget, 6);
  if (model_.editKind()) {
    layout->addWidget(add(Button::edit, secondary(widget, Icon::pencil, {}, localizedText("編集")),
                          [this] { model_.beginEditing(); }),
                      0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  if (model_.linkLabel() && model_.onLink) {
    layout->addWidget(add(Button::link, secondary(widget, Icon::externalLink, {}, qs(*model_.linkLabel())),
                          [this] { if (model_.onLink) model_.onLink(); }),
                      0, Qt::AlignVCenter);
  }
  const QString escape = model_.secureInput() ? QString() : QStringLiteral("esc");
  layout->addWidget(add(Button::cancel, secondary(widget, std::nullopt, escape, qs(model_.cancelLabel())),
                        [this] { if (onCancel_) onCancel_(); }),
                    0, Qt::AlignVCenter);
  if (model_.confirmLabel()) {
    // The original platform's hint for secure input names a chord that no gesture fires here: no key is named.
    CardButton* confirm = model_.secureInput()
                              ? primary(widget, std::nullopt, {}, qs(*model_.confirmLabel()))
                              : primary(widget, Icon::cornerDownLeft, {}, qs(*model_.confirmLabel()));
    layout->addWidget(add(Button::confirm, confirm, [this] { if (onConfirm_) onConfirm_(); }), 0, Qt::AlignVCenter);
  }
  return widget;
}

QWidget* AgentCardFooter::editingRow(QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = row(widget, 6);
  layout->addStretch(1);
  layout->addWidget(add(Button::editorCancel,
                        secondary(widget, std::nullopt, QStringLiteral("esc"), localizedText("キャンセル")),
                        [this] { model_.endEditing(false); }),
                    0, Qt::AlignVCenter);
  layout->addWidget(add(Button::editorDone, primary(widget, std::nullopt, qs(keysTogether({keyname::ctrl, keyname::returnKey}, "+")),
                                                     localizedText("完了")),
                        [this] { model_.endEditing(true); }),
                    0, Qt::AlignVCenter);
  return widget;
}

QWidget* AgentCardFooter::openedRow(QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = row(widget, 6);
  layout->addWidget(add(Button::backToList, secondary(widget, Icon::chevronLeft, {}, localizedText("一覧")),
                        [this] { closeOpened(); }),
                    0, Qt::AlignVCenter);
  layout->addStretch(1);
  if (model_.openExternally) {
    layout->addWidget(add(Button::openOutside, secondary(widget, Icon::externalLink, {}, qs(model_.externalLabel)),
                          [this] {
                            // Tested again at the click, because the lambda reads the item that is
                            // open then, not the one open when the row was built.
                            if (model_.openExternally && model_.opened()) model_.openExternally(model_.opened()->id());
                          }),
                      0, Qt::AlignVCenter);
  }
  const QString escape = model_.secureInput() ? QString() : QStringLiteral("esc");
  layout->addWidget(add(Button::cancel, secondary(widget, std::nullopt, escape, qs(model_.cancelLabel())),
                        [this] { if (onCancel_) onCancel_(); }),
                    0, Qt::AlignVCenter);
  return widget;
}

QWidget* AgentCardFooter::resultRow(QWidget* parent, bool working) {
  auto* widget = new QWidget(parent);
  auto* layout = row(widget, 6);
  if (model_.resultCopyLabel() && model_.onResultCopy) {
    auto* copy = add(Button::copyResult, secondary(widget, std::nullopt, {}, qs(*model_.resultCopyLabel())),
                     [this] { if (model_.onResultCopy) model_.onResultCopy(); });
    // Copy and link hold their places but take no clicks while the work runs; close stays enabled.
    copy->setEnabled(!working);
    layout->addWidget(copy, 0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  if (model_.linkLabel() && model_.onLink) {
    auto* link = add(Button::link, secondary(widget, Icon::externalLink, {}, qs(*model_.linkLabel())),
                     [this] { if (model_.onLink) model_.onLink(); });
    link->setEnabled(!working);
    layout->addWidget(link, 0, Qt::AlignVCenter);
  }
  layout->addWidget(add(Button::closeResult, secondary(widget, std::nullopt, {}, localizedText("閉じる")),
                        [this] { if (model_.onResultClose) model_.onResultClose(); }),
                    0, Qt::AlignVCenter);
  return widget;
}

QWidget* AgentCardFooter::statusLine(QWidget* parent, bool done, const std::string& text) {
  statusRow_ = new QWidget(parent);
  statusRow_->setMinimumHeight(28);
  auto* layout = row(statusRow_, 6);
  layout->addStretch(1);
  // 0.85 * 255 is 216.75, which the cast truncates to an alpha of 216.
  const QColor ink(255, 255, 255, static_cast<int>(0.85 * 255));
  layout->addWidget(cardIcon(statusRow_, done ? Icon::check : Icon::circleAlert, 13, ink), 0, Qt::AlignVCenter);
  // A card with a close callback gets a text that may wrap: line limit 0, a Preferred width and a
  // share of the stretch. Without one, the text is held to one line at its own width, and the
  // leading stretch pushes icon and text to the right.
  const bool wraps = static_cast<bool>(model_.onResultClose);
  status_ = cardLabel(statusRow_, 12, QFont::Medium, ink, wraps ? 0 : 1, qs(sharedReasonLocalizer().localize(text)));
  status_->setSizePolicy(wraps ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Preferred);
  layout->addWidget(status_, wraps ? 1 : 0, Qt::AlignVCenter);
  return statusRow_;
}

}  // namespace koravo
