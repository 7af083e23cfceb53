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

enum class Remade { asMade, inPart, notAtAll };

// What the changes after a failed write are made again over: the list on disk, the client entries that left
// it, and whether anything left it (a client's update, checked against a revision that held what left, no
// longer holds).
struct Remaking {
  Entries list;
  std::unordered_set<Uuid> goneClientEntries;
  bool lost = false;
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
            return Remade::notAtAll;
          }
        }
        list.insert(list.end(), edit.entries.begin(), edit.entries.end());
        return Remade::asMade;
      }
      if (edit.entries.empty()) return Remade::asMade;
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
      if (edit.entries.empty()) return Remade::notAtAll;
      return edit.entries.size() == before ? Remade::asMade : Remade::inPart;
    }
    case DictionaryEdit::Kind::update: {
      const auto& changed = edit.entries.front();
      const auto found = withID(list, changed.id);
      if (found == list.end()) {
        if (edit.source == Source::window) remaking.windowTerms.push_back(changed.term);
        return Remade::notAtAll;
      }
      if (edit.source == Source::window) {
        found->aliases = changed.aliases;
        return Remade::asMade;
      }
      if (remaking.lost ||
          (changed.term != found->term && holdsFoldedTerm(list, DictionaryRules::termKey(changed.term), &changed.id))) {
        return Remade::notAtAll;
      }
      *found = changed;
      return Remade::asMade;
    }
    case DictionaryEdit::Kind::remove:
      edit.applyTo(list);
      return Remade::asMade;
  }
  return Remade::notAtAll;
}

}  // namespace

DictionaryPersistence::DictionaryPersistence(DefaultsStore& store, std::string key, Entries onDisk, Owner owner)
    : store_(store),
      key_(std::move(key)),
      owner_(std::move(owner)),
      saveWaiter_([&store](auto done) { return store.whenSavedOrHeld(std::move(done)); }),
      onDisk_(std::move(onDisk)) {}

void DictionaryPersistence::forgetWindowTermsTakenBack(const std::vector<std::string>& told) {
  const auto before = windowTermsTakenBack_.size();
  std::erase_if(windowTermsTakenBack_, [&](const std::string& term) { return std::find(told.begin(), told.end(), term) != told.end(); });
  if (windowTermsTakenBack_.size() != before && owner_.stateChanged) owner_.stateChanged();
}

bool DictionaryPersistence::waitsForRetry() const {
  return !pending_.empty() && earlyAnswers_.empty() &&
         std::all_of(awaited_.begin(), awaited_.end(), [](const AwaitedWrite& write) { return write.again; });
}

void DictionaryPersistence::changed(DictionaryEdit edit, Outcome outcome) {
  const Sequence sequence = nextSequence_++;
  pending_.push_back({sequence, std::move(edit)});
  if (outcome) outcomes_.emplace(sequence, std::move(outcome));
  writeCurrent();
}

bool DictionaryPersistence::whenKnown(std::function<void(const Entries& onDisk)> known) {
  if (pending_.empty() && awaited_.empty()) return false;
  if (awaited_.empty()) awaitWriteAgain();
  if (unsavedSinceFailure_) store_.retryUnsavedChanges();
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

void DictionaryPersistence::awaitWriteAgain() {
  const std::uint64_t number = nextWrite_++;
  awaited_.push_back({number, 0, nextSequence_ - 1, true});
  auto post = owner_.post;
  awaited_.back().storeTarget = store_.whenWrittenAgain([this, post, number](bool saved, std::uint64_t through) {
    post([this, number, saved, through] { answered(number, {saved, through, {}}); });
  });
}

void DictionaryPersistence::answered(std::uint64_t write, WriteAnswer answer) {
  earlyAnswers_.emplace(write, std::move(answer));
  while (!earlyAnswers_.empty() && earlyAnswers_.begin()->first == nextAnswer_) {
    auto next = earlyAnswers_.extract(earlyAnswers_.begin());
    ++nextAnswer_;
    settle(next.key(), next.mapped().saved, next.mapped().through);
    // Only now, after the list taken back went to the store, may a write start again.
    next.mapped().hold = {};
  }
}

void DictionaryPersistence::settle(std::uint64_t write, bool saved, std::uint64_t through) {
  // One write answers for every list handed over up to the changes it covered.
  if (awaited_.empty() || awaited_.front().number > write) return;
  Sequence carried = 0;
  while (!awaited_.empty() && (awaited_.front().number <= write || awaited_.front().storeTarget <= through)) {
    carried = std::max(carried, awaited_.front().lastChange);
    awaited_.pop_front();
  }
  std::vector<std::pair<Sequence, bool>> told;
  if (saved) {
    while (!pending_.empty() && pending_.front().sequence <= carried) {
      pending_.front().edit.applyTo(onDisk_);
      told.emplace_back(pending_.front().sequence, true);
      pending_.pop_front();
    }
    unsavedSinceFailure_ = false;
  } else {
    // The disk still holds the list before it: the changes are made again over that one, without a
    // client's changes this write carried and without what no longer holds without them.
    Remaking remaking{onDisk_, {}, false, {}};
    std::deque<PendingChange> kept;
    for (auto& change : pending_) {
      const bool client = change.edit.source == Source::client;
      const auto leaves = [&] {
        told.emplace_back(change.sequence, false);
        remaking.lost = true;
        if (change.edit.kind == DictionaryEdit::Kind::append) {
          for (const auto& entry : change.edit.entries) remaking.goneClientEntries.insert(entry.id);
        }
      };
      if (client && change.sequence <= carried) {
        leaves();
        continue;
      }
      switch (remake(remaking, change.edit)) {
        case Remade::asMade:
          kept.push_back(std::move(change));
          break;
        case Remade::inPart:
          kept.push_back(std::move(change));
          remaking.lost = true;
          break;
        case Remade::notAtAll:
          if (client) {
            leaves();
          } else {
            remaking.lost = true;
          }
          break;
      }
    }
    pending_ = std::move(kept);
    unsavedSinceFailure_ = std::any_of(pending_.begin(), pending_.end(), [&](const PendingChange& change) {
      return change.edit.source == Source::window && change.sequence <= carried;
    });
    for (auto& term : remaking.windowTerms) {
      if (std::find(windowTermsTakenBack_.begin(), windowTermsTakenBack_.end(), term) == windowTermsTakenBack_.end()) {
        windowTermsTakenBack_.push_back(std::move(term));
      }
    }
    if (remaking.list != owner_.current()) {
      owner_.replaceCurrent(std::move(remaking.list));
      // Before the hold goes, so no write carries what was taken back.
      writeCurrent();
    }
    // What stays is written again on the store's retry, or with the next change.
    if (!pending_.empty() && awaited_.empty()) awaitWriteAgain();
  }
  const std::uint64_t unanswered = awaited_.empty() ? nextWrite_ : awaited_.front().number;
  for (const auto& [sequence, waiter] : listWaiters_) {
    if (waiter.lastWrite < unanswered) told.emplace_back(sequence, true);
  }
  std::sort(told.begin(), told.end());
  if (owner_.stateChanged) owner_.stateChanged();
  for (const auto& [sequence, onDisk] : told) {
    if (auto outcome = outcomes_.extract(sequence)) {
      outcome.mapped()(onDisk ? &onDisk_ : nullptr);
    } else if (auto waiter = listWaiters_.extract(sequence)) {
      waiter.mapped().known(onDisk_);
    }
  }
}

}  // namespace koravo
