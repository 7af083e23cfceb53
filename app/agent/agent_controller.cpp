#include "app/agent/agent_controller.h"

#include "KoravoCore/agent/english_agent_rules.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"

#include <QPointer>

#include <algorithm>

namespace koravo {
namespace {

const text::FixedPattern& spokenPunctuation() {
  static const text::FixedPattern pattern(u"[\\s、。!！?？]");
  return pattern;
}

const text::FixedPattern& japaneseConfirm() {
  static const text::FixedPattern pattern(
      u"^(送って|送信して|送信|それで送って|それでお願い|オッケー|OK|はい|お願いします|登録して|それで)(ください)?$",
      UREGEX_CASE_INSENSITIVE);
  return pattern;
}

const text::FixedPattern& japaneseCancel() {
  static const text::FixedPattern pattern(
      u"^(やめて|やめる|キャンセル|送らないで|なし|いいえ|ストップ|閉じて)(ください)?$");
  return pattern;
}

}  // namespace

AgentController::AgentController(Scheduler& scheduler, KeyGrabber& keys, RegistryFactory makeRegistry,
                                 QObject* parent)
    : QObject(parent), scheduler_(scheduler), makeRegistry_(std::move(makeRegistry)), keys_(keys) {}

AgentController::~AgentController() {
  stopRefresh();
  resolveDecision(false);
  if (card_) card_->onEditingChanged = std::move(cardEditingChanged_);
}

void AgentController::setCard(std::shared_ptr<AgentCardModel> card) {
  if (card == card_) return;
  // The card that asked is gone: whatever it proposed is not carried out.
  if (decision_) resolveDecision(false);
  std::shared_ptr<AgentCardModel> previous = std::exchange(card_, std::move(card));
  // The card gets its own listener back.
  if (previous) previous->onEditingChanged = std::move(cardEditingChanged_);
  if (card_) watchEditing(*card_);
  emit changed();
  if (!previous && card_) {
    if (onCardVisibility) onCardVisibility(true, std::nullopt);
  } else if (previous && !card_) {
    if (onCardVisibility) onCardVisibility(false, previous->doneOutcome);
  }
}

ConnectorRegistry* AgentController::registry() {
  if (!registry_ && makeRegistry_) registry_ = makeRegistry_();
  return registry_.get();
}

void AgentController::setProgress(std::optional<std::string> v) {
  if (progress_ == v) return;
  progress_ = std::move(v);
  emit changed();
}

void AgentController::setUnderstanding(std::optional<std::string> v) {
  if (understanding_ == v) return;
  understanding_ = std::move(v);
  emit changed();
}

void AgentController::watchEditing(AgentCardModel& card) {
  QPointer<AgentController> self(this);
  cardEditingChanged_ = card.onEditingChanged;
  card.onEditingChanged = [self, own = card.onEditingChanged](bool editing) {
    if (own) own(editing);
    if (!self) return;
    if (self->onEditing) self->onEditing(editing);
    // While the user types into the card, Return, Escape and the arrows belong to the editor, and the time-out
    // waits: ending the wait would throw the edits away. Closing the editor gives the wait its full time again.
    if (editing) {
      self->keys_.stop();
      if (self->timeoutTask_ != 0) self->scheduler_.cancel(std::exchange(self->timeoutTask_, 0));
    } else if (self->decision_ && !self->resolving_) {
      self->startKeys();
      self->armTimeout();
    }
  };
}

void AgentController::waitForDecision(std::function<void(bool)> answer, Duration timeout) {
  if (decision_) resolveDecision(false);
  decision_ = std::move(answer);
  currentTimeout_ = timeout;
  if (!(card_ && card_->editing())) {
    startKeys();
    armTimeout();
  }
  emit changed();
}

void AgentController::armTimeout() {
  if (timeoutTask_ != 0) scheduler_.cancel(timeoutTask_);
  QPointer<AgentController> self(this);
  timeoutTask_ = scheduler_.schedule(currentTimeout_, [self] {
    if (!self) return;
    self->timeoutTask_ = 0;
    self->resolveDecision(false);
  });
}

void AgentController::startKeys() {
  keys_.start([this](KeyInterceptor::Key key) { onKey(key); });
}

void AgentController::resolveDecision(bool value) {
  if (!decision_) return;
  if (card_ && card_->editing()) {
    // The editor closing is part of ending the wait: the keys are not taken again for it.
    resolving_ = true;
    card_->endEditing(value);
    resolving_ = false;
  }
  // Cleared before anything else runs, so no other path can answer this wait a second time.
  std::function<void(bool)> answer = std::exchange(decision_, nullptr);
  if (timeoutTask_ != 0) scheduler_.cancel(std::exchange(timeoutTask_, 0));
  keys_.stop();
  emit changed();
  answer(value);
}

void AgentController::onKey(KeyInterceptor::Key key) {
  switch (key) {
    case KeyInterceptor::Key::confirm:
      // Return confirms only what the card offers to confirm, like its confirm button.
      if (card_ && card_->confirmLabel()) resolveDecision(true);
      return;
    case KeyInterceptor::Key::cancel: resolveDecision(false); return;
    case KeyInterceptor::Key::up: moveSelection(-1); return;
    case KeyInterceptor::Key::down: moveSelection(1); return;
  }
}

void AgentController::moveSelection(int step) {
  if (!card_ || card_->candidates().empty()) return;
  const int last = static_cast<int>(card_->candidates().size()) - 1;
  card_->setSelected(std::clamp(card_->selected() + step, 0, last));
}

void AgentController::startRefresh(Duration interval, std::function<void()> refresh) {
  stopRefresh();
  refreshInterval_ = interval;
  refresh_ = std::move(refresh);
  scheduleRefresh();
}

void AgentController::stopRefresh() {
  if (refreshTimer_ != 0) scheduler_.cancel(std::exchange(refreshTimer_, 0));
  refresh_ = nullptr;
}

void AgentController::scheduleRefresh() {
  QPointer<AgentController> self(this);
  refreshTimer_ = scheduler_.schedule(refreshInterval_, [self] {
    if (!self || !self->refresh_) return;
    self->scheduleRefresh();  // first, so the refresh may stop or replace it
    const std::function<void()> refresh = self->refresh_;
    refresh();
  });
}

bool AgentController::handleVoicedDecision(const std::string& text) {
  const bool canConfirm = card_ && card_->confirmLabel();
  if (language_ == SpeechLanguage::english) {
    const std::optional<bool> answer = EnglishAgentRules::confirmation(text);
    if (!answer) return false;
    // A yes with nothing to confirm is ordinary dictation.
    if (*answer && !canConfirm) return false;
    resolveDecision(*answer);
    return true;
  }
  const icu::UnicodeString compact = icu::UnicodeString::fromUTF8(text::replacedAll(spokenPunctuation(), text));
  if (canConfirm && japaneseConfirm().found(compact)) {
    resolveDecision(true);
    return true;
  }
  if (japaneseCancel().found(compact)) {
    resolveDecision(false);
    return true;
  }
  return false;
}

}  // namespace koravo
