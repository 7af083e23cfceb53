#include "KoravoCore/settings/dictionary_persistence.h"

#include "KoravoCore/settings/dictionary_rules.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace koravo {

namespace {

using Entries = std::vector<DictionaryEntry>;
using Source = DictionaryEdit::Source;

Entries::iterator withID(Entries& list, const Uuid& id) {
  return std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& entry) { return entry.id == id; });
}

bool holdsFoldedTerm(const Entries& list, const std::string& key, const Uuid* besides) {
  return std::any_of(list.begin(), list.end(), [&](const DictionaryEntry& entry) {
    return (!besides || entry.id != *besides) && DictionaryRules::termKey(entry.term) == key;
  });
}

// How far a change is made again over the list on disk after a failed write.
enum class Remade {
  whole,
  // A window's add, without the entries it can no longer add.
  withoutSomeEntries,
  // It no longer holds: a client's change leaves, a window's is named as taken back.
  dropped,
};

// What the changes after a failed write are made again over: the list on disk, the client entries that left
// it, whether the list a client's update was checked against is gone (a change before it was not made
// again whole), and the terms of the window's changes left out.
struct Remaking {
  Entries list;
  std::unordered_set<Uuid> goneClientEntries;
  bool checkedListGone = false;
  std::vector<std::string> windowTerms;
};

// Makes `edit` again over `remaking.list` as far as its maker's checks allow there. A window's new entries
// whose terms are stored already, or that are entries of a client change that left, are left out and
// named in `windowTerms`.
Remade remake(Remaking& remaking, DictionaryEdit& edit) {
  Entries& list = remaking.list;
  switch (edit.kind) {
    case DictionaryEdit::Kind::append: {
      if (edit.source == Source::client) {
        for (const auto& entry : edit.entries) {
          if (list.size() >= DictionaryRules::kMaxEntries ||
              holdsFoldedTerm(list, DictionaryRules::termKey(entry.term), nullptr)) {
            return Remade::dropped;
          }
        }
        list.insert(list.end(), edit.entries.begin(), edit.entries.end());
        return Remade::whole;
      }
      if (edit.entries.empty()) return Remade::whole;
      // As the tab and the import compare: exactly, with the terms stored before the change.
      std::unordered_set<std::string> stored;
      for (const auto& entry : list) stored.insert(entry.term);
      const auto before = edit.entries.size();
      std::erase_if(edit.entries, [&](const DictionaryEntry& entry) {
        if (stored.count(entry.term) == 0 && remaking.goneClientEntries.count(entry.id) == 0) return false;
        remaking.windowTerms.push_back(entry.term);
        return true;
      });
      list.insert(list.end(), edit.entries.begin(), edit.entries.end());
      if (edit.entries.empty()) return Remade::dropped;
      return edit.entries.size() == before ? Remade::whole : Remade::withoutSomeEntries;
    }
    case DictionaryEdit::Kind::update: {
      const auto& changed = edit.entries.front();
      const auto found = withID(list, changed.id);
      if (found == list.end()) {
        if (edit.source == Source::window) remaking.windowTerms.push_back(changed.term);
        return Remade::dropped;
      }
      if (edit.source == Source::window) {
        found->aliases = changed.aliases;
        return Remade::whole;
      }
      if (remaking.checkedListGone ||
          (changed.term != found->term && holdsFoldedTerm(list, DictionaryRules::termKey(changed.term), &changed.id))) {
        return Remade::dropped;
      }
      *found = changed;
      return Remade::whole;
    }
    case DictionaryEdit::Kind::remove:
      edit.applyTo(list);
      return Remade::whole;
  }
  return Remade::dropped;
}

}  // namespace

DictionaryPersistence::DictionaryPersistence(DefaultsStore& store, std::string key, const Entries& current, Owner owner)
    : store_(store),
      key_(std::move(key)),
      current_(current),
      owner_(std::move(owner)),
      saveWaiter_([&store](auto done) { return store.whenSavedOrHeld(std::move(done)); }),
      onDisk_(current) {}

bool DictionaryPersistence::waitsForRetry() const {
  return !pending_.empty() && answersToTake_.empty() &&
         std::all_of(awaited_.begin(), awaited_.end(), [](const AwaitedWrite& write) { return write.forRetry; });
}

void DictionaryPersistence::changed(DictionaryEdit edit, Outcome outcome) {
  const Sequence sequence = nextSequence_++;
  pending_.push_back({sequence, std::move(edit)});
  if (outcome) outcomes_.emplace(sequence, std::move(outcome));
  writeCurrent();
}

bool DictionaryPersistence::whenKnown(std::function<void(const Entries& onDisk)> known) {
  if (pending_.empty() && awaited_.empty()) return false;
  // Waiting for the retry would hold the answer for seconds, and asking for it would make every caller a
  // retry of its own.
  if (awaited_.empty() || awaited_.back().forRetry) {
    known(onDisk_);
    return true;
  }
  listWaiters_.emplace(nextSequence_++, ListWaiter{awaited_.back().number, std::move(known)});
  return true;
}

void DictionaryPersistence::writeCurrent() {
  const std::uint64_t number = nextWrite_++;
  const std::string* bytes = owner_.encodeCurrent();
  if (bytes && store_.setInBackground(key_, DefaultsValue::data(*bytes))) {
    auto post = owner_.post;
    lastStoreTarget_ = saveWaiter_([this, post, number](bool saved, DefaultsStore::WriteHold hold, std::uint64_t through) mutable {
      // On the writer's thread, or at once: taken on the owner's thread, after the write is recorded.
      post([this, number, saved, through, hold = std::move(hold)]() mutable { answered(number, {saved, through, std::move(hold)}); });
    });
  } else {
    // Text with no stored form never reaches the store: as a write that failed, and the store still holds
    // the list before it.
    owner_.post([this, number] { answered(number, {false, 0, {}}); });
  }
  awaited_.push_back({number, lastStoreTarget_, nextSequence_ - 1, false});
}

void DictionaryPersistence::putBackCurrent() {
  const std::string* bytes = owner_.encodeCurrent();
  if (!bytes || !store_.putBack(key_, DefaultsValue::data(*bytes))) writeCurrent();
}

void DictionaryPersistence::awaitRetry() {
  const std::uint64_t number = nextWrite_++;
  awaited_.push_back({number, 0, nextSequence_ - 1, true});
  auto post = owner_.post;
  awaited_.back().storeTarget = store_.whenWrittenAgain([this, post, number](bool saved, std::uint64_t through) {
    post([this, number, saved, through] { answered(number, {saved, through, {}}); });
  });
}

void DictionaryPersistence::answered(std::uint64_t write, WriteAnswer answer) {
  answersToTake_.emplace(write, std::move(answer));
  while (!answersToTake_.empty() && answersToTake_.begin()->first == nextAnswer_) {
    auto next = answersToTake_.extract(answersToTake_.begin());
    ++nextAnswer_;
    settle(next.key(), next.mapped().saved, next.mapped().through);
    // Only now, after the list taken back went to the store, may a write start again.
    next.mapped().hold = {};
  }
}

void DictionaryPersistence::settle(std::uint64_t write, bool saved, std::uint64_t through) {
  if (awaited_.empty() || awaited_.front().number > write) return;
  const Sequence covered = takeCoveredWrites(write, through);
  std::vector<ToTell> told;
  if (saved) {
    putOnDisk(covered, told);
  } else {
    rebuildAfterFailure(covered, told);
  }
  tellWaiters(std::move(told));
}

DictionaryPersistence::Sequence DictionaryPersistence::takeCoveredWrites(std::uint64_t write, std::uint64_t through) {
  // One write answers for every list handed over up to the changes it covered.
  Sequence covered = 0;
  while (!awaited_.empty() && (awaited_.front().number <= write || awaited_.front().storeTarget <= through)) {
    covered = std::max(covered, awaited_.front().lastChange);
    awaited_.pop_front();
  }
  return covered;
}

void DictionaryPersistence::putOnDisk(Sequence covered, std::vector<ToTell>& told) {
  while (!pending_.empty() && pending_.front().sequence <= covered) {
    pending_.front().edit.applyTo(onDisk_);
    told.push_back({pending_.front().sequence, true});
    pending_.pop_front();
  }
}

void DictionaryPersistence::rebuildAfterFailure(Sequence covered, std::vector<ToTell>& told) {
  // Without a client's changes this write carried, and without what no longer holds without them.
  Remaking remaking{onDisk_, {}, false, {}};
  std::deque<PendingChange> kept;
  for (auto& change : pending_) {
    const bool client = change.edit.source == Source::client;
    const auto leaves = [&] {
      told.push_back({change.sequence, false});
      remaking.checkedListGone = true;
      if (change.edit.kind == DictionaryEdit::Kind::append) {
        for (const auto& entry : change.edit.entries) remaking.goneClientEntries.insert(entry.id);
      }
    };
    if (client && change.sequence <= covered) {
      leaves();
      continue;
    }
    switch (remake(remaking, change.edit)) {
      case Remade::whole:
        kept.push_back(std::move(change));
        break;
      case Remade::withoutSomeEntries:
        kept.push_back(std::move(change));
        remaking.checkedListGone = true;
        break;
      case Remade::dropped:
        if (client) {
          leaves();
        } else {
          remaking.checkedListGone = true;
        }
        break;
    }
  }
  pending_ = std::move(kept);
  if (!remaking.windowTerms.empty() && owner_.windowChangesTakenBack) {
    // Before the list is replaced, so a window that redraws for it finds them.
    owner_.windowChangesTakenBack(std::move(remaking.windowTerms));
  }
  if (remaking.list != current_) {
    owner_.replaceCurrent(std::move(remaking.list));
    // Before the hold goes, so no write carries what was taken back. Taking back makes no write of its
    // own: the disk is tried again only as often as the store's retry would.
    putBackCurrent();
  }
  // What stays is written again on the store's retry, or with the next change.
  if (!pending_.empty() && awaited_.empty()) awaitRetry();
}

void DictionaryPersistence::tellWaiters(std::vector<ToTell> told) {
  const std::uint64_t unanswered = awaited_.empty() ? nextWrite_ : awaited_.front().number;
  for (const auto& [sequence, waiter] : listWaiters_) {
    if (waiter.lastWrite < unanswered) told.push_back({sequence, true});
  }
  std::sort(told.begin(), told.end(), [](const ToTell& a, const ToTell& b) { return a.sequence < b.sequence; });
  for (const auto& [sequence, onDisk] : told) {
    if (auto outcome = outcomes_.extract(sequence)) {
      outcome.mapped()(onDisk ? &onDisk_ : nullptr);
    } else if (auto waiter = listWaiters_.extract(sequence)) {
      waiter.mapped().known(onDisk_);
    }
  }
}

}  // namespace koravo
