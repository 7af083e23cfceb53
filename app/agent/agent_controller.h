// The voice agent's controller: the card on screen with its progress and understanding lines, the wait for the user's
// yes or no on a card that asks for consent (from a button, a key, the next utterance or the time-out), and the short
// memory of the exchange. Main thread only.
#pragma once

#include "KoravoCore/agent/agent_action.h"
#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/agent/connector_types.h"
#include "KoravoCore/agent/meeting_links.h"
#include "KoravoCore/formatting/speech_language.h"
#include "KoravoCore/support/clock.h"
#include "app/agent/agent_card_model.h"
#include "app/agent/connector_registry.h"
#include "app/agent/key_interceptor.h"
#include "app/dictation/dictation_agent.h"

#include <QObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class AgentController : public QObject, public DictationAgent {
  Q_OBJECT
 public:
  // How long a card waits for a decision before the wait ends as a cancel.
  static constexpr Duration kDecisionTimeout = std::chrono::seconds(60);

  using RegistryFactory = std::function<std::unique_ptr<ConnectorRegistry>()>;

  // `makeRegistry` builds the connector registry the first time the agent needs it.
  AgentController(Scheduler& scheduler, KeyGrabber& keys, RegistryFactory makeRegistry = {},
                  QObject* parent = nullptr);
  // A decision still waiting is answered with cancel, so nothing is carried out for a released agent.
  ~AgentController() override;

  // ---- published ---------------------------------------------------------------------------------------------------
  const std::shared_ptr<AgentCardModel>& card() const { return card_; }
  // Shows a card, replaces it or (with none) removes it. A card that appears or goes is announced through
  // onCardVisibility; a decision waiting on a card that is taken away ends as a cancel.
  void setCard(std::shared_ptr<AgentCardModel> card);
  const std::optional<std::string>& progress() const { return progress_; }
  void setProgress(std::optional<std::string> v);
  const std::optional<std::string>& understanding() const { return understanding_; }
  void setUnderstanding(std::optional<std::string> v);

  // ---- the decision ------------------------------------------------------------------------------------------------
  // Waits for the user's answer to the card on screen, taking the card's keys and starting the time-out; `answer` gets
  // true for confirm, false for cancel or time-out. A wait still running is ended with cancel first: a newer request
  // replaces it. The time-out does not run while the card's editor is open.
  void waitForDecision(std::function<void(bool)> answer, Duration timeout = kDecisionTimeout);
  // The same as an awaitable: `bool confirmed = co_await controller.decision();`.
  class DecisionAwaiter;
  DecisionAwaiter decision(Duration timeout = kDecisionTimeout);

  // Ends the wait with confirm (true) or cancel (false); nothing happens when nothing waits. An open editor is closed
  // first, keeping the edits on confirm and undoing them on cancel.
  void resolveDecision(bool value);

  // ---- DictationAgent ----------------------------------------------------------------------------------------------
  bool hasCard() const override { return card_ != nullptr; }
  void setLanguage(SpeechLanguage language) override { language_ = language; }
  SpeechLanguage language() const { return language_; }
  bool isDecisionWaiting() const override { return static_cast<bool>(decision_); }
  // Takes the cleaned final text of an utterance as the answer to the waiting card: true when it was a decision (the
  // caller inserts nothing), false when the caller routes it as usual.
  bool handleVoicedDecision(const std::string& text) override;

  // The selected connectors, made on first use; null when the agent was given no way to make them.
  ConnectorRegistry* registry();

  Duration currentTimeout() const { return currentTimeout_; }
  bool keysIntercepted() const { return keys_.isIntercepting(); }

  // ---- periodic refresh of the shown data ---------------------------------------------------------------------------
  // Runs `refresh` every `interval` until stopped, replaced or the controller is released.
  void startRefresh(Duration interval, std::function<void()> refresh);
  void stopRefresh();
  bool isRefreshing() const { return refreshTimer_ != 0; }

  // ---- memory of the exchange, kept by the agent's operations -------------------------------------------------------
  // A request waiting for a missing piece (such as a name) until it expires.
  struct FollowUp {
    std::string utterance;
    WallTime expires;
    std::optional<std::string> missingName;
  };
  struct LastMeeting {
    MeetingLink link;
    std::string title;
    std::optional<std::string> account;
    std::optional<std::string> profile;
    WallTime at;
    std::optional<std::string> notice;
  };
  // An item the agent showed, which a later request can point to by its position or number.
  struct Shown {
    std::string key;  // identity
    std::string label;
    std::string url;
    std::optional<std::string> profile;  // the browser profile to open it with
    std::optional<std::int64_t> number;  // the item's own number, such as a pull request's
    std::optional<MailAccount> mailAccount;
    bool operator==(const Shown&) const = default;
  };
  struct RecentChat {
    Conversation chat;
    WallTime at;
  };
  struct CreatedEvent {
    std::string title;
    WallTime start;
  };
  std::optional<RecentChat> recentChat;
  std::optional<FollowUp> followUp;
  std::vector<AgentBlock::ChatLine> conversation;
  std::optional<std::string> lastPlanned;
  std::string currentUtterance;
  std::optional<AgentAction> lastAction;
  std::optional<LastMeeting> lastMeeting;
  std::optional<EventRef> lastMeetingEvent;
  std::optional<WallTime> lastMeetingEventAt;
  std::vector<std::string> lastRepos;
  std::vector<Shown> shownItems;
  std::optional<WallTime> shownAt;
  std::optional<Shown> focusedItem;
  std::optional<CreatedEvent> lastCreatedEvent;

 signals:
  void changed();

 private:
  void onKey(KeyInterceptor::Key key);
  void moveSelection(int step);
  void startKeys();
  // Starts the time-out of the waiting decision over, for `currentTimeout_`.
  void armTimeout();
  void watchEditing(AgentCardModel& card);
  void scheduleRefresh();

  Scheduler& scheduler_;
  RegistryFactory makeRegistry_;
  std::unique_ptr<ConnectorRegistry> registry_;
  std::shared_ptr<AgentCardModel> card_;
  std::optional<std::string> progress_;
  std::optional<std::string> understanding_;
  KeyInterceptor keys_;
  std::function<void(bool)> decision_;
  TimerId timeoutTask_ = 0;
  bool resolving_ = false;
  // The shown card's own editing listener, which the controller calls too and gives back with the card.
  std::function<void(bool)> cardEditingChanged_;
  SpeechLanguage language_ = SpeechLanguage::japanese;
  Duration currentTimeout_ = kDecisionTimeout;
  TimerId refreshTimer_ = 0;
  Duration refreshInterval_{};
  std::function<void()> refresh_;
};

class AgentController::DecisionAwaiter {
 public:
  DecisionAwaiter(AgentController& controller, Duration timeout) : controller_(controller), timeout_(timeout) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    controller_.waitForDecision(
        [this, handle](bool value) {
          value_ = value;
          handle.resume();
        },
        timeout_);
  }
  bool await_resume() const noexcept { return value_; }

 private:
  AgentController& controller_;
  Duration timeout_;
  bool value_ = false;
};

inline AgentController::DecisionAwaiter AgentController::decision(Duration timeout) { return {*this, timeout}; }

}  // namespace koravo
