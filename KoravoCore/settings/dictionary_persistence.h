// The user dictionary's way to the disk, in one place: the list the settings file holds, the changes made
// since that it does not hold yet, and each change's outcome once a write covering it is known. A change
// made in a window stays until a write carries it: when one fails it is written again (with the next
// change, on the store's retry, at quit). A change made by an MCP client is kept only as it was checked:
// when its write fails it is answered not saved and leaves the list, with what rested on it.
// Used on one thread, the owner's; the store's answers are brought there by `Owner::post`.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/dictionary_edit.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace koravo {

class DictionaryPersistence {
 public:
  using Entries = std::vector<DictionaryEntry>;
  // Told once a change's write is known: the list then on disk, or none when the change is not on disk
  // and has left the list.
  using Outcome = std::function<void(const Entries* onDisk)>;

  // What the persistence needs of the list's owner.
  struct Owner {
    // The stored form of the list as it is now, with every change made; none when it has none.
    std::function<const std::string*()> encodeCurrent;
    // A failed write took changes back: the list becomes `list`.
    std::function<void(Entries list)> replaceCurrent;
    // Runs `job` on the owner's thread, after what runs there now.
    std::function<void(std::function<void()> job)> post;
    // Changes made in a window left the list with a change that could not be saved: their terms, for the
    // window to tell.
    std::function<void(std::vector<std::string> terms)> windowChangesTakenBack;
  };

  // `current` is the owner's list, every change made; the file holds it as it is now. It must outlive this.
  DictionaryPersistence(DefaultsStore& store, std::string key, const Entries& current, Owner owner);

  const Entries& onDisk() const { return onDisk_; }
  // No change is pending and no write is awaited.
  bool isSettled() const { return pending_.empty() && awaited_.empty(); }
  // What is pending waits only for the store's retry or the next change: no write was asked for since the
  // last one failed, and every answer has been taken.
  bool waitsForRetry() const;

  // `edit`, already made on the current list, goes to the disk; `outcome` tells how it went.
  void changed(DictionaryEdit edit, Outcome outcome = {});
  // Runs `known` with the list on disk once the writes under way of the changes made so far are known,
  // saved or not; false, and `known` never runs, when the list as it is now is on disk. Changes that wait
  // for the store's retry are not waited for, nor is the retry hastened: `known` then runs at once, with
  // the list the disk holds without them.
  bool whenKnown(std::function<void(const Entries& onDisk)> known);

  // How a change's write is awaited: DefaultsStore::whenSavedOrHeld, unless a test asks late.
  using SaveWaiter =
      std::function<std::uint64_t(std::function<void(bool saved, DefaultsStore::WriteHold hold, std::uint64_t through)>)>;
  void setSaveWaiter(SaveWaiter waiter) { saveWaiter_ = std::move(waiter); }

 private:
  using Sequence = std::uint64_t;
  struct PendingChange {
    Sequence sequence = 0;
    DictionaryEdit edit;
  };
  // A write the store was asked for, and the last change the list held then.
  struct AwaitedWrite {
    std::uint64_t number = 0;
    std::uint64_t storeTarget = 0;
    Sequence lastChange = 0;
    // Asked for with no change of its own after a failure: the store's retry, or the next change, writes it.
    bool forRetry = false;
  };
  struct WriteAnswer {
    bool saved = false;
    std::uint64_t through = 0;
    DefaultsStore::WriteHold hold;
  };
  // A caller of whenKnown, answered once the last write asked for before it is.
  struct ListWaiter {
    std::uint64_t lastWrite = 0;
    std::function<void(const Entries&)> known;
  };
  // Who is told what once a write is known: the change or list waiter of this sequence, and whether with
  // the list on disk (else the change is not saved).
  struct ToTell {
    Sequence sequence = 0;
    bool onDisk = false;
  };

  // Gives the store the current list and awaits its write.
  void writeCurrent();
  // Gives the store the list taken back after a failed write, for the write that failure's retry makes.
  void putBackCurrent();
  // Awaits the store's next write of what a failed one left, without a change of its own.
  void awaitRetry();
  void answered(std::uint64_t write, WriteAnswer answer);
  void settle(std::uint64_t write, bool saved, std::uint64_t through);
  // Drops the awaited writes that the answer of `write` covers; the last change they held.
  Sequence takeCoveredWrites(std::uint64_t write, std::uint64_t through);
  // The changes up to `covered` are on disk.
  void putOnDisk(Sequence covered, std::vector<ToTell>& told);
  // The disk still holds the list before the changes up to `covered`: what still holds without a client's
  // change among them is made again over it, and the rest leaves the list.
  void rebuildAfterFailure(Sequence covered, std::vector<ToTell>& told);
  // Tells the changes and list waiters in `told`, and the list waiters no awaited write stands before, in
  // the order they came.
  void tellWaiters(std::vector<ToTell> told);

  DefaultsStore& store_;
  const std::string key_;
  const Entries& current_;
  Owner owner_;
  SaveWaiter saveWaiter_;
  Entries onDisk_;
  std::deque<PendingChange> pending_;
  std::deque<AwaitedWrite> awaited_;
  // The store answers on its writer's thread, in any order; they are taken in the order asked.
  std::map<std::uint64_t, WriteAnswer> answersToTake_;
  std::uint64_t nextWrite_ = 1;
  std::uint64_t nextAnswer_ = 1;
  std::uint64_t lastStoreTarget_ = 0;
  // Changes and list waiters share one sequence, so they are told in the order they came.
  Sequence nextSequence_ = 1;
  std::map<Sequence, Outcome> outcomes_;
  std::map<Sequence, ListWaiter> listWaiters_;
};

}  // namespace koravo
