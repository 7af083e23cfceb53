/*
 * Keeps the dictionary changes that are not yet known to be on disk, and settles them as writes
 * are answered. Each change or mark becomes a step with a rising ticket, and each hand-over notes
 * the last ticket its list covers. A saved write moves the covered steps into onDisk_; a failed
 * one leaves onDisk_ alone and plays the remaining steps again over it, dropping those that no
 * longer hold. Steps must therefore stay in ticket order and hand-overs in number order. The edits
 * themselves are also built and applied here.
 */
#include "KoravoCore/settings/dictionary_journal.h"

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

// `key` must already come from termKey, as only the stored side is folded here. `besides` leaves
// out one entry, so that an entry being updated does not clash with itself.
bool holdsFoldedTerm(const Entries& list, const std::string& key, const Uuid* besides) {
  return std::any_of(list.begin(), list.end(), [&](const DictionaryEntry& entry) {
    return (!besides || entry.id != *besides) && DictionaryRules::termKey(entry.term) == key;
  });
}

// With `part` the edit was cut down and is still worth keeping; with `none` the list was left as
// it was and the step should go.
enum class Remade { whole, part, none };

// Makes `edit` again over `list` as far as its maker's checks allow there. `afterLoss`: a change before it
// left the list, so a client's update, checked against a revision that held that change, no longer holds.
// A window's new entries whose terms are stored already are left out and named in `windowTerms`.
Remade remake(Entries& list, DictionaryEdit& edit, bool afterLoss, std::vector<std::string>& windowTerms) {
  switch (edit.kind) {
    case DictionaryEdit::Kind::append: {
      if (edit.source == Source::client) {
        for (const auto& entry : edit.entries) {
          if (list.size() >= DictionaryRules::kMaxEntries ||
              holdsFoldedTerm(list, DictionaryRules::termKey(entry.term), nullptr)) {
            return Remade::none;
          }
        }
        list.insert(list.end(), edit.entries.begin(), edit.entries.end());
        return Remade::whole;
      }
      // Answered before the filter, since the emptiness test after it would take an edit that was
      // empty from the start for one that lost everything.
      if (edit.entries.empty()) return Remade::whole;
      // As the tab and the import compare: exactly, with the terms stored before the change.
      std::unordered_set<std::string> stored;
      for (const auto& entry : list) stored.insert(entry.term);
      const auto before = edit.entries.size();
      // The edit itself is trimmed, so a later replay does not bring the left-out entries back.
      // With "a" stored, adding "a" and "b" keeps "b", names "a" and gives `part`.
      std::erase_if(edit.entries, [&](const DictionaryEntry& entry) {
        if (stored.count(entry.term) == 0) return false;
        windowTerms.push_back(entry.term);
        return true;
      });
      list.insert(list.end(), edit.entries.begin(), edit.entries.end());
      if (edit.entries.empty()) return Remade::none;
      return edit.entries.size() == before ? Remade::whole : Remade::part;
    }
    case DictionaryEdit::Kind::update: {
      const auto& changed = edit.entries.front();
      const auto found = withID(list, changed.id);
      if (found == list.end()) {
        if (edit.source == Source::window) windowTerms.push_back(changed.term);
        return Remade::none;
      }
      if (edit.source == Source::window) {
        // Only the aliases are set, so the entry keeps whatever term this list has for it, even
        // when a client's new term was lost.
        found->aliases = changed.aliases;
        return Remade::whole;
      }
      // The clash test runs only when the term differs, so a client's change of aliases alone is
      // not refused over its term.
      if (afterLoss ||
          (changed.term != found->term && holdsFoldedTerm(list, DictionaryRules::termKey(changed.term), &changed.id))) {
        return Remade::none;
      }
      *found = changed;
      return Remade::whole;
    }
    // Neither kind can fail on another list: a removal passes over ids that are not there, and a
    // replacement ignores what the list held.
    case DictionaryEdit::Kind::remove:
    case DictionaryEdit::Kind::replace:
      edit.applyTo(list);
      return Remade::whole;
  }
  return Remade::none;
}

}  // namespace

DictionaryEdit DictionaryEdit::append(std::vector<DictionaryEntry> entries, Source source) {
  return {Kind::append, source, std::move(entries), {}};
}

DictionaryEdit DictionaryEdit::update(DictionaryEntry entry, Source source) {
  return {Kind::update, source, {std::move(entry)}, {}};
}

DictionaryEdit DictionaryEdit::remove(std::vector<Uuid> ids) { return {Kind::remove, Source::window, {}, std::move(ids)}; }

DictionaryEdit DictionaryEdit::replace(std::vector<DictionaryEntry> entries) {
  return {Kind::replace, Source::window, std::move(entries), {}};
}

std::size_t DictionaryEdit::applyTo(std::vector<DictionaryEntry>& list, DictionaryRowChanges* rows) const {
  using Row = DictionaryRowChange;
  const std::size_t size = list.size();
  switch (kind) {
    case Kind::append:
      list.insert(list.end(), entries.begin(), entries.end());
      if (rows && !entries.empty()) rows->push_back({Row::Kind::inserted, size, entries.size()});
      return size;
    case Kind::update: {
      // Searched from the end: a client most often updates what it has just added.
      const auto found = std::find_if(list.rbegin(), list.rend(),
                                      [&](const DictionaryEntry& entry) { return entry.id == entries.front().id; });
      if (found == list.rend()) return size;
      if (source == Source::client) found->term = entries.front().term;
      found->aliases = entries.front().aliases;
      const auto position = static_cast<std::size_t>(list.rend() - found) - 1;
      if (rows) rows->push_back({Row::Kind::changed, position, 1});
      return position;
    }
    case Kind::remove: {
      const std::unordered_set<Uuid> gone(removed.begin(), removed.end());
      const auto first = std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& entry) { return gone.count(entry.id) > 0; });
      const auto kept = static_cast<std::size_t>(first - list.begin());
      // Compacted by hand rather than by remove_if, to see each run of removed rows where it lies once the
      // runs before it are gone.
      std::size_t write = kept;
      const std::size_t ownFirst = rows ? rows->size() : 0;
      for (std::size_t read = kept; read < size; ++read) {
        if (gone.count(list[read].id) > 0) {
          if (!rows) continue;
          // The count grows only while no kept entry has come between, as `write` would then have
          // moved on.
          if (rows->size() > ownFirst && rows->back().first == write) {
            ++rows->back().count;
          } else {
            rows->push_back({Row::Kind::removed, write, 1});
          }
          continue;
        }
        if (write != read) list[write] = std::move(list[read]);
        ++write;
      }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(write), list.end());
      return kept;
    }
    case Kind::replace:
      list = entries;
      // The count is the size of the new list, since it is taken after the assignment.
      if (rows) rows->push_back({Row::Kind::reset, 0, list.size()});
      return 0;
  }
  return 0;
}

DictionaryJournal::DictionaryJournal(std::vector<DictionaryEntry> onDisk) : onDisk_(std::move(onDisk)) {}

DictionaryJournal::Ticket DictionaryJournal::record(DictionaryEdit edit) {
  const Ticket ticket = nextTicket_++;
  // Adding at the back keeps steps_ sorted by ticket, which the loop over saved steps in written()
  // relies on.
  steps_.push_back({ticket, std::move(edit), 0});
  return ticket;
}

std::uint64_t DictionaryJournal::handedOver(std::uint64_t target) {
  // The last ticket issued so far is noted, so changes in the handed-over list must be recorded
  // before this call. When nextTicket_ is 4, the list covers tickets up to 3.
  handOvers_.push_back({nextHandOver_, target, nextTicket_ - 1});
  return nextHandOver_++;
}

std::optional<DictionaryJournal::Ticket> DictionaryJournal::mark() {
  // With no hand-over open there is nothing to wait for, so no step is made. Otherwise the mark
  // waits for the newest one, and not for changes recorded but not yet handed over.
  if (handOvers_.empty()) return std::nullopt;
  const Ticket ticket = nextTicket_++;
  steps_.push_back({ticket, std::nullopt, handOvers_.back().number});
  return ticket;
}

void DictionaryJournal::collectKnownPoints(Outcome& outcome) {
  // Hand-overs leave from the front, so every number below the front one is answered. With 5 in
  // front, a mark waiting for 4 is known and one waiting for 5 stays; with none open, all marks
  // are known.
  const std::uint64_t unanswered = handOvers_.empty() ? nextHandOver_ : handOvers_.front().number;
  std::erase_if(steps_, [&](const Step& step) {
    if (step.edit || step.waitsFor >= unanswered) return false;
    outcome.known.push_back(step.ticket);
    return true;
  });
}

DictionaryJournal::Outcome DictionaryJournal::written(std::uint64_t handOver, bool saved, std::uint64_t through,
                                                      const std::vector<DictionaryEntry>& current) {
  Outcome outcome;
  // An earlier answer has already settled this hand-over, so the outcome stays empty.
  if (handOvers_.empty() || handOvers_.front().number > handOver) return outcome;
  // The write holds every list handed over up to the changes it covered.
  Ticket carried = 0;
  // One write can settle several hand-overs. With hand-over 1 (target 10, through 2) and 2 (target
  // 11, through 5), an answer for 1 that reached 11 takes both, and `carried` ends as 5.
  while (!handOvers_.empty() && (handOvers_.front().number <= handOver || handOvers_.front().target <= through)) {
    carried = handOvers_.front().through;
    handOvers_.pop_front();
  }
  if (saved) {
    while (!steps_.empty() && steps_.front().ticket <= carried) {
      if (const auto& edit = steps_.front().edit) edit->applyTo(onDisk_);
      // A mark in this range is known too: it waits for a hand-over older than the one that covers
      // its ticket.
      outcome.known.push_back(steps_.front().ticket);
      steps_.pop_front();
    }
    // A mark set after the last settled hand-over has a ticket above `carried`, so the loop above
    // does not reach it.
    collectKnownPoints(outcome);
    return outcome;
  }
  // The disk still holds the list before it: the changes are made again over that one, without a client's
  // changes this write carried and without what no longer holds without them.
  Entries list = onDisk_;
  // Once set it stays set for the later steps, and remake then refuses each client update among
  // them.
  bool lost = false;
  std::deque<Step> kept;
  for (auto& step : steps_) {
    if (!step.edit) {
      kept.push_back(std::move(step));
      continue;
    }
    const bool client = step.edit->source == Source::client;
    // A client's change is answered by the write that carried it, so it is not tried again. With
    // "a" on disk, a client's "b" carried and a window's "c" recorded later, the new list is "a",
    // "c".
    if (client && step.ticket <= carried) {
      outcome.takenBack.push_back(step.ticket);
      lost = true;
      continue;
    }
    // Each step is checked against the list as the steps kept before it have left it, so the order
    // of this loop matters.
    switch (remake(list, *step.edit, lost, outcome.windowTermsTakenBack)) {
      case Remade::whole:
        kept.push_back(std::move(step));
        break;
      case Remade::part:
        kept.push_back(std::move(step));
        // The step stays, but the list now lacks entries that later client updates were checked
        // against.
        lost = true;
        break;
      case Remade::none:
        // A window's dropped change is not given by ticket; remake has already put its terms in
        // the outcome.
        if (client) outcome.takenBack.push_back(step.ticket);
        lost = true;
        break;
    }
  }
  steps_ = std::move(kept);
  // The list is handed back only when it differs from the caller's, so an unset list means there
  // is nothing to replace.
  if (list != current) outcome.list = std::move(list);
  // Marks wait for an answer, not for success, so a failed write makes them known as well.
  collectKnownPoints(outcome);
  return outcome;
}

}  // namespace koravo
