/*
 * Runs one replacement as a guarded sequence: compute the field value expected afterwards, compare
 * the live snapshot with the captured one, write directly or paste, then poll the field for the
 * expected value. Before the write, cancellation or a moved field ends as `changed`; after it, the
 * same trouble ends as `unconfirmed`, because the text may already have landed.
 */
#include "app/insertion/verified_selection_edit.h"

#include <algorithm>

namespace koravo {

QCoro::Task<SelectionEditResult> VerifiedSelectionEdit::apply(std::string replacement, SelectionEditSnapshot snapshot,
                                                              SelectionEditPort& port, int pollCount,
                                                              bool allowInsertion, Pause pause, const Clock& clock,
                                                              CancellationToken token) {
  auto stillCaptured = [&] {
    const auto now = port.snapshot();
    return now && *now == snapshot;
  };
  if (token.isCancelled()) co_return SelectionEditResult::changed;
  const std::optional<std::string> expected = snapshot.replacing(replacement, allowInsertion);
  if (!expected) co_return SelectionEditResult::unavailable;
  if (!stillCaptured()) co_return SelectionEditResult::changed;
  if (replacement == snapshot.selectedText) co_return SelectionEditResult::unchanged;
  const bool direct = port.supportsDirectWrite();
  if (!stillCaptured()) co_return SelectionEditResult::changed;
  if (token.isCancelled()) co_return SelectionEditResult::changed;

  bool written = false;
  // Any result other than `unsupported` counts as written, so a paste cannot follow a direct write
  // that may have taken effect and insert the text twice.
  if (direct) written = port.writeSelectedText(replacement) != SelectionWriteResult::unsupported;
  if (!written) {
    if (token.isCancelled()) co_return SelectionEditResult::changed;
    if (!stillCaptured()) co_return SelectionEditResult::changed;
    if (!port.pasteReplacement(replacement)) co_return SelectionEditResult::unavailable;
  }

  const TimePoint deadline = clock.now() + kReadbackLimit;
  // A pollCount of 0 or less still allows one read; 3 allows three, each after a pause, unless the
  // deadline passes first.
  const int allowed = std::max(1, pollCount);
  if (clock.now() >= deadline) co_return SelectionEditResult::unconfirmed;
  for (int reads = 0;;) {
    // Awaited by name: GCC 12 destroys an awaited temporary task twice in a condition.
    auto paused = pause();
    if (!co_await paused) co_return SelectionEditResult::unconfirmed;
    if (token.isCancelled()) co_return SelectionEditResult::unconfirmed;
    const auto value = port.readValue();
    if (value && *value == *expected) co_return SelectionEditResult::applied;
    ++reads;
    if (reads >= allowed || clock.now() >= deadline) co_return SelectionEditResult::unconfirmed;
  }
}

}  // namespace koravo
