// The state of the one card the voice agent shows in the heads-up panel: texts, content block, choices, the phase of
// the request, an item opened inside the card and the inline editor's fields. Every field marked published announces a
// change through changed(); the card views redraw from it. Main thread only.
#pragma once

#include "KoravoCore/agent/agent_action.h"
#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/agent/connector_types.h"
#include "KoravoCore/icons/icon.h"
#include "KoravoCore/support/clock.h"
#include "KoravoCore/support/uuid.h"
#include "app/dictation/hud_model.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace koravo {

class AgentCardModel : public QObject {
  Q_OBJECT
 public:
  // Where the request stands; `done` and `failed` carry the text to show, `working` goes with workingLabel, and only
  // `waiting` lets the editor open.
  struct Phase {
    enum class Kind { done, failed, waiting, working };
    Kind kind = Kind::waiting;
    std::string text;  // of done and failed only

    static Phase done(std::string text) { return {Kind::done, std::move(text)}; }
    static Phase failed(std::string text) { return {Kind::failed, std::move(text)}; }
    static Phase waiting() { return {Kind::waiting, {}}; }
    static Phase working() { return {Kind::working, {}}; }
    bool operator==(const Phase&) const = default;
  };

  struct Candidate {
    std::string id;
    std::string name;
    bool isGroup = false;
    bool isEvent = false;
    bool operator==(const Candidate&) const = default;
  };

  // A request the user may have meant, offered to run instead.
  struct Suggestion {
    Uuid id;
    std::string label;
    AgentAction action;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
  };

  // A mail or a pull request opened inside the card; its identifier is the detail record's `id`.
  struct Opened {
    std::variant<AgentBlock::MailDetail, AgentBlock::PRDetail> item;

    static Opened mail(AgentBlock::MailDetail detail) { return {std::move(detail)}; }
    static Opened pullRequest(AgentBlock::PRDetail detail) { return {std::move(detail)}; }
    const std::string& id() const;
    friend bool operator==(const Opened& a, const Opened& b);
  };

  enum class EditKind { message, event, mail, reminder, reply };

  // The seven edit fields as they were when the editor opened.
  struct EditSnapshot {
    std::string title;
    std::string body;
    std::string subject;
    WallTime start;
    WallTime end;
    bool hasDue = false;
    std::string calendar;
  };

  // An edited end at or before the start is moved to this long after the start when the editor closes.
  static constexpr Duration kMinimumEventSpan = std::chrono::seconds(1800);

  explicit AgentCardModel(QObject* parent = nullptr);
  ~AgentCardModel() override;

  // ---- published ---------------------------------------------------------------------------------------------------
  Icon icon() const { return icon_; }
  void setIcon(Icon v) { set(icon_, v); }
  const std::optional<std::string>& said() const { return said_; }
  void setSaid(std::optional<std::string> v) { set(said_, std::move(v)); }
  const std::optional<std::string>& reply() const { return reply_; }
  void setReply(std::optional<std::string> v) { set(reply_, std::move(v)); }
  const std::string& heading() const { return heading_; }
  void setHeading(std::string v) { set(heading_, std::move(v)); }
  const std::string& body() const { return body_; }
  void setBody(std::string v) { set(body_, std::move(v)); }
  const std::optional<std::string>& detail() const { return detail_; }
  void setDetail(std::optional<std::string> v) { set(detail_, std::move(v)); }
  const std::optional<std::string>& notice() const { return notice_; }
  void setNotice(std::optional<std::string> v) { set(notice_, std::move(v)); }
  const std::vector<Candidate>& candidates() const { return candidates_; }
  void setCandidates(std::vector<Candidate> v) { set(candidates_, std::move(v)); }
  int selected() const { return selected_; }
  void setSelected(int v) { set(selected_, v); }
  const AgentBlock& block() const { return block_; }
  void setBlock(AgentBlock v) { set(block_, std::move(v)); }
  // Absent when the card asks nothing to confirm.
  const std::optional<std::string>& confirmLabel() const { return confirmLabel_; }
  void setConfirmLabel(std::optional<std::string> v) { set(confirmLabel_, std::move(v)); }
  const std::string& cancelLabel() const { return cancelLabel_; }
  void setCancelLabel(std::string v) { set(cancelLabel_, std::move(v)); }
  bool secureInput() const { return secureInput_; }
  void setSecureInput(bool v) { set(secureInput_, v); }
  const Phase& phase() const { return phase_; }
  void setPhase(Phase v) { set(phase_, std::move(v)); }
  const std::string& workingLabel() const { return workingLabel_; }
  void setWorkingLabel(std::string v) { set(workingLabel_, std::move(v)); }
  bool canIncludeMeeting() const { return canIncludeMeeting_; }
  void setCanIncludeMeeting(bool v) { set(canIncludeMeeting_, v); }
  bool includeMeeting() const { return includeMeeting_; }
  void setIncludeMeeting(bool v) { set(includeMeeting_, v); }
  const std::optional<std::string>& resultCopyLabel() const { return resultCopyLabel_; }
  void setResultCopyLabel(std::optional<std::string> v) { set(resultCopyLabel_, std::move(v)); }
  const std::vector<Suggestion>& suggestions() const { return suggestions_; }
  void setSuggestions(std::vector<Suggestion> v) { set(suggestions_, std::move(v)); }
  const std::optional<std::string>& opening() const { return opening_; }
  const std::optional<Opened>& opened() const { return opened_; }
  // Always tells onOpened, with the new item's identifier or none.
  void setOpened(std::optional<Opened> v);
  const std::optional<std::string>& linkLabel() const { return linkLabel_; }
  void setLinkLabel(std::optional<std::string> v) { set(linkLabel_, std::move(v)); }
  const std::optional<EditKind>& editKind() const { return editKind_; }
  void setEditKind(std::optional<EditKind> v) { set(editKind_, v); }
  bool editing() const { return editing_; }
  const std::string& editTitle() const { return editTitle_; }
  void setEditTitle(std::string v) { set(editTitle_, std::move(v)); }
  const std::string& editBody() const { return editBody_; }
  void setEditBody(std::string v) { set(editBody_, std::move(v)); }
  const std::string& editSubject() const { return editSubject_; }
  void setEditSubject(std::string v) { set(editSubject_, std::move(v)); }
  WallTime editStart() const { return editStart_; }
  void setEditStart(WallTime v) { set(editStart_, v); }
  WallTime editEnd() const { return editEnd_; }
  void setEditEnd(WallTime v) { set(editEnd_, v); }
  bool editHasDue() const { return editHasDue_; }
  void setEditHasDue(bool v) { set(editHasDue_, v); }
  const std::string& editCalendar() const { return editCalendar_; }
  void setEditCalendar(std::string v) { set(editCalendar_, std::move(v)); }

  // ---- not published -----------------------------------------------------------------------------------------------
  std::function<void()> onResultCopy;
  std::function<void()> onResultClose;
  std::function<void()> onLink;
  std::function<void(const Suggestion& suggestion)> onSuggestion;
  // Loads an item for opening; none when it cannot be loaded.
  std::function<QCoro::Task<std::optional<Opened>>(std::string id)> loadItem;
  // Opens an item outside the card, in its application or the browser.
  std::function<void(const std::string& id)> openExternally;
  std::optional<HUDOutcome> doneOutcome;
  std::string externalLabel;
  std::function<void(const std::optional<std::string>& id)> onOpened;
  // The user acted on the card (opening an item).
  std::function<void()> onActivity;
  std::function<void(const std::string& link)> onOpenLink;
  // The calendars the editor offers.
  std::vector<CalendarRef> calendarChoices;
  std::function<void(AgentCardModel& card)> rebuild;
  std::function<void(bool editing)> onEditingChanged;
  const std::optional<EditSnapshot>& snapshot() const { return snapshot_; }

  // ---- operations --------------------------------------------------------------------------------------------------
  // Starts loading the item and returns at once; ignored while a load runs or without loadItem.
  void openItem(const std::string& id);
  // Opens the editor, only while the card waits for a decision and has something to edit.
  void beginEditing();
  // Closes the editor, keeping the edits or putting back the fields as they were when it opened; an end not after the
  // start becomes the start plus kMinimumEventSpan either way.
  void endEditing(bool keep);

 signals:
  void changed();

 private:
  template <typename T>
  void set(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
  }
  QCoro::Task<void> load(std::string id);

  Icon icon_ = Icon::bot;
  std::optional<std::string> said_;
  std::optional<std::string> reply_;
  std::string heading_;
  std::string body_;
  std::optional<std::string> detail_;
  std::optional<std::string> notice_;
  std::vector<Candidate> candidates_;
  int selected_ = 0;
  AgentBlock block_;
  std::optional<std::string> confirmLabel_;
  std::string cancelLabel_;
  bool secureInput_ = false;
  Phase phase_ = Phase::waiting();
  std::string workingLabel_;
  bool canIncludeMeeting_ = false;
  bool includeMeeting_ = false;
  std::optional<std::string> resultCopyLabel_;
  std::vector<Suggestion> suggestions_;
  std::optional<Opened> opened_;
  std::optional<std::string> opening_;
  std::optional<std::string> linkLabel_;
  std::optional<EditKind> editKind_;
  bool editing_ = false;
  std::string editTitle_;
  std::string editBody_;
  std::string editSubject_;
  WallTime editStart_{};
  WallTime editEnd_{};
  bool editHasDue_ = false;
  std::string editCalendar_;
  std::optional<EditSnapshot> snapshot_;
};

}  // namespace koravo
