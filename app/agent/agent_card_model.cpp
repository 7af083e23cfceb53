/*
 * Carries out the card's two multi-step operations, opening an item and editing in place. Opening
 * runs from openItem through the load coroutine to setOpened; opening_ holds the requested id
 * meanwhile and turns further requests away. Editing is a pair: beginEditing copies the fields
 * into snapshot_, and endEditing keeps the edits or restores that copy.
 */
#include "app/agent/agent_card_model.h"

#include <QPointer>

#include <exception>

namespace koravo {

const std::string& AgentCardModel::Opened::id() const {
  return std::visit([](const auto& detail) -> const std::string& { return detail.id; }, item);
}

bool operator==(const AgentCardModel::Opened& a, const AgentCardModel::Opened& b) {
  // Comparing the alternatives first keeps std::get below from throwing on a mail compared with a
  // pull request.
  if (a.item.index() != b.item.index()) return false;
  return std::visit(
      [&b](const auto& detail) {
        using Detail = std::decay_t<decltype(detail)>;
        return detail == std::get<Detail>(b.item);
      },
      a.item);
}

AgentCardModel::AgentCardModel(QObject* parent) : QObject(parent) {}

AgentCardModel::~AgentCardModel() = default;

void AgentCardModel::setOpened(std::optional<Opened> v) {
  set(opened_, std::move(v));
  if (onOpened) onOpened(opened_ ? std::optional<std::string>(opened_->id()) : std::nullopt);
}

void AgentCardModel::openItem(const std::string& id) {
  if (opening_ || !loadItem) return;
  set(opening_, std::optional<std::string>(id));
  if (onActivity) onActivity();
  load(id);
}

// Takes the id by value, since the coroutine outlives the reference openItem was given.
QCoro::Task<void> AgentCardModel::load(std::string id) {
  QPointer<AgentCardModel> self(this);
  // Held by the task, so a card changed or released during the load does not pull it from under us.
  const auto loader = loadItem;
  std::optional<Opened> result;
  try {
    result = co_await loader(id);
  } catch (const std::exception&) {
    // A load that failed is a load that yielded nothing.
    result.reset();
  }
  if (!self) co_return;
  set(opening_, std::optional<std::string>());
  // opening_ is already empty here, so an onOpened listener may call openItem again. A failed load
  // closes the item shown before.
  setOpened(std::move(result));
  if (onActivity) onActivity();
}

void AgentCardModel::beginEditing() {
  // A second call while editing would overwrite the snapshot with half-made edits.
  if (!editKind_ || phase_.kind != Phase::Kind::waiting || editing_) return;
  snapshot_ = EditSnapshot{editTitle_, editBody_, editSubject_, editStart_, editEnd_, editHasDue_, editCalendar_};
  set(editing_, true);
  if (onEditingChanged) onEditingChanged(true);
}

void AgentCardModel::endEditing(bool keep) {
  if (!editing_) return;
  if (!keep && snapshot_) {
    EditSnapshot was = *snapshot_;
    setEditTitle(std::move(was.title));
    setEditBody(std::move(was.body));
    setEditSubject(std::move(was.subject));
    setEditStart(was.start);
    setEditEnd(was.end);
    setEditHasDue(was.hasDue);
    setEditCalendar(std::move(was.calendar));
  }
  // With start 10:00 and end 09:30, the end becomes 10:30.
  if (editEnd_ <= editStart_) {
    setEditEnd(editStart_ + std::chrono::duration_cast<WallTime::duration>(kMinimumEventSpan));
  }
  snapshot_.reset();
  set(editing_, false);
  if (rebuild) rebuild(*this);
  if (onEditingChanged) onEditingChanged(false);
}

}  // namespace koravo
