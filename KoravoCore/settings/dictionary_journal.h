// The user dictionary's way to the disk: the list last known to be on disk and the changes made since, in
// order, each with who made it. Answers about a change are made from the list a write put on disk; a write
// that failed sends the list back to the one on disk, with the later changes made again that still hold
// without the changes it carried.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/settings/dictionary_row_changes.h"
#include "KoravoCore/support/uuid.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

// One change of the dictionary as its maker meant it, so it can be made again over another list.
struct DictionaryEdit {
  enum class Kind { append, update, remove, replace };
  enum class Source {
    // The user in a window: a change that still holds without a failed one stays, to be saved by the next write.
    window,
    // An MCP client: a change kept only as it was checked, answered by the write that carries it.
    client,
  };

  Kind kind = Kind::replace;
  Source source = Source::window;
  // append: the new entries; update: the entry with its new term and aliases (a window changes only the
  // aliases); replace: the whole list.
  std::vector<DictionaryEntry> entries;
  // remove: the entries that go.
  std::vector<Uuid> removed;

  static DictionaryEdit append(std::vector<DictionaryEntry> entries, Source source);
  static DictionaryEdit update(DictionaryEntry entry, Source source);
  static DictionaryEdit remove(std::vector<Uuid> ids);
  static DictionaryEdit replace(std::vector<DictionaryEntry> entries);

  // Makes the edit on `list` as its maker checked it; returns how many leading entries it left as they were.
  // `rows`, when given, is told which rows it inserted, removed or changed.
  std::size_t applyTo(std::vector<DictionaryEntry>& list, DictionaryRowChanges* rows = nullptr) const;
};

class DictionaryJournal {
 public:
  using Ticket = std::uint64_t;

  explicit DictionaryJournal(std::vector<DictionaryEntry> onDisk = {});

  const std::vector<DictionaryEntry>& onDisk() const { return onDisk_; }

  // An edit already made on the current list; its ticket names it in the outcomes.
  Ticket record(DictionaryEdit edit);
  // The current list went to the store, whose waiter waits for `target` changes; returns the number that
  // names this hand-over in `written`.
  std::uint64_t handedOver(std::uint64_t target);
  // The number the next hand-over will have.
  std::uint64_t upcomingHandOver() const { return nextHandOver_; }
  // A point after every hand-over so far, known once they are all answered; none when they are already.
  std::optional<Ticket> mark();

  struct Outcome {
    // Changes now on disk and points now known, in order.
    std::vector<Ticket> known;
    // Changes that are not on disk and left the list.
    std::vector<Ticket> takenBack;
    // Terms of window changes that left the list with them.
    std::vector<std::string> windowTermsTakenBack;
    // The list as it is now, when a failed write changed it; it must go to the store before any write.
    std::optional<std::vector<DictionaryEntry>> list;
  };
  // The answer to hand-over `handOver`: the write that covered `through` changes was or was not saved.
  // Answers must come in the order of the hand-overs; one already settled by an earlier answer changes
  // nothing.
  Outcome written(std::uint64_t handOver, bool saved, std::uint64_t through, const std::vector<DictionaryEntry>& current);

 private:
  struct Step {
    Ticket ticket = 0;
    // None for a point.
    std::optional<DictionaryEdit> edit;
    // A point: the last hand-over it waits for.
    std::uint64_t waitsFor = 0;
  };
  struct HandOver {
    std::uint64_t number = 0;
    std::uint64_t target = 0;
    // The last step the list held.
    Ticket through = 0;
  };
  // Points behind no unanswered hand-over.
  void collectKnownPoints(Outcome& outcome);

  std::vector<DictionaryEntry> onDisk_;
  std::deque<Step> steps_;
  std::deque<HandOver> handOvers_;
  Ticket nextTicket_ = 1;
  std::uint64_t nextHandOver_ = 1;
};

}  // namespace koravo
