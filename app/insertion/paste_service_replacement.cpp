// Replacing the last insertion right before the caret: the undo and revert road of paste delivery.
#include "KoravoCore/insertion/text_before_caret.h"
#include "KoravoCore/text/canonical_equivalence.h"
#include "KoravoCore/text/utf8.h"
#include "app/insertion/paste_service.h"

#include <QPointer>

namespace koravo {

using Attribute = AccessibleTextPort::Attribute;
using Range = AccessibleTextPort::Range;
using ReplaceResult = PasteService::ReplaceResult;

// The switch has no default, so the line after it answers for a value outside the four
// enumerators.
std::string_view PasteService::replaceResultName(ReplaceResult result) {
  switch (result) {
    case ReplaceResult::replaced: return "replaced";
    case ReplaceResult::notFound: return "notFound";
    case ReplaceResult::unverifiable: return "unverifiable";
    case ReplaceResult::retyped: return "retyped";
  }
  return "unknown";
}

// Prefers the accessibility bus: find the text before the caret, select it, read the selection
// back, then write over it. A field that cannot be read or will not take a selection goes to
// retypeOrRefuse(). The early exits and the direct write call `completion` before this returns;
// the paste and retyping roads call it later, so callers must cope with both.
void PasteService::replaceTextBeforeCursor(const Target& target, const std::string& inserted,
                                           const std::string& replacement, bool retypingAllowed,
                                           std::function<void(ReplaceResult)> completion) {
  // The last insertion is being taken back: what ends the field afterwards is not known.
  lastInsertion_.reset();
  const pid_t pid = target.pid;
  // What changes in a field the user does not see would go unnoticed: nothing is touched.
  if (!isInFront(pid)) {
    log(LogLevel::Error, "Undo: pid=" + std::to_string(pid) + " is not in front; nothing changed");
    completion(ReplaceResult::unverifiable);
    return;
  }
  auto element = accessibility_.focusedElement(pid);
  if (!element) return retypeOrRefuse(target, inserted, replacement, retypingAllowed, std::move(completion));
  const auto value = accessibility_.copyStringAttribute(Attribute::Value, element);
  if (!value) return retypeOrRefuse(target, inserted, replacement, retypingAllowed, std::move(completion));
  const auto caret = accessibility_.selectedRange(element);
  if (!caret) return retypeOrRefuse(target, inserted, replacement, retypingAllowed, std::move(completion));

  // From here the field is known to be readable, so a mismatch ends as notFound and never falls
  // back to blind Backspaces, which would delete something else.
  const auto found = insertedTextBeforeCaret(*value, caret->location, caret->length, inserted);
  if (!found) {
    completion(ReplaceResult::notFound);
    return;
  }
  // An empty replacement is a plain deletion and several lines go through the clipboard; both
  // first remove the selected text with a key instead of writing through the bus.
  const bool needsKeys = replacement.empty() || isMultiline(replacement);
  const Range range{found->start, found->length};
  // Non-zero is an error code. Nothing has been written yet, so retyping can still start from the
  // caret.
  if (accessibility_.setSelectedRange(element, range) != 0) {
    return retypeOrRefuse(target, inserted, replacement, retypingAllowed, std::move(completion));
  }
  auto putCaretBack = [this, element, caret] { accessibility_.setSelectedRange(element, *caret); };
  // A field that selected something else than asked (or says so) gets nothing written or deleted.
  const auto selected = accessibility_.selectedRange(element);
  // Compared by canonical equivalence because a field may hand back "é" as one code point where
  // `inserted` holds "e" plus a combining accent.
  const auto selectedText = accessibility_.copyStringAttribute(Attribute::SelectedText, element);
  if (!selected || *selected != range || !selectedText || !text::canonicallyEquivalent(*selectedText, inserted)) {
    putCaretBack();
    log(LogLevel::Info, "Undo: the field did not select the inserted text as asked");
    completion(ReplaceResult::unverifiable);
    return;
  }

  // Passed along with the key, since the user can switch windows after the check at the top.
  auto stillInFront = [this, pid] { return isInFront(pid); };
  if (needsKeys) {
    // One press is enough whatever the length, because the whole inserted text is selected.
    if (!keyboard_.pressKey(PasteKeyboardPort::Key::Backspace, stillInFront)) {
      putCaretBack();
      log(LogLevel::Error, "Undo: pid=" + std::to_string(pid) + " left the front; no key sent");
      completion(ReplaceResult::unverifiable);
      return;
    }
    if (replacement.empty()) {
      completion(ReplaceResult::replaced);
      return;
    }
    // Reported once the paste is known to have gone out, so a refused paste is never called done.
    QPointer<PasteService> self(this);
    // The paste waits 50 ms after the Backspace. The lambda owns copies of the text and target, as
    // the caller's references are gone by then, and `self` turns null if the service is destroyed
    // meanwhile.
    scheduler_.schedule(kMultilinePasteDelay, [self, replacement, target, completion = std::move(completion)] {
      if (!self) return;
      self->pasteViaClipboard(replacement, target, [completion](PasteResult r) {
        completion(r == PasteResult::ok ? ReplaceResult::replaced : ReplaceResult::unverifiable);
      });
    });
    return;
  }
  // Zero means the field took the text, which replaces the selection in one step.
  if (accessibility_.setSelectedText(element, replacement) == 0) {
    completion(ReplaceResult::replaced);
    return;
  }
  if (!retypingAllowed) {
    // The inserted text stays selected; nothing was removed.
    completion(ReplaceResult::unverifiable);
    return;
  }
  // The field refused the write but still has the text selected, so a single Backspace clears it
  // and insertText() picks its own road. The outcome is retyped, not replaced, because the new
  // text is not read back.
  if (!keyboard_.pressKey(PasteKeyboardPort::Key::Backspace, stillInFront)) {
    putCaretBack();
    log(LogLevel::Error, "Undo: pid=" + std::to_string(pid) + " left the front; no key sent");
    completion(ReplaceResult::unverifiable);
    return;
  }
  insertText(replacement, target, [completion = std::move(completion)](PasteResult r) {
    completion(r == PasteResult::ok ? ReplaceResult::retyped : ReplaceResult::unverifiable);
  });
}

// The road without reading the field: it trusts that the caret still stands right after
// `inserted`, which is why the caller must allow it explicitly.
void PasteService::retypeOrRefuse(const Target& target, const std::string& inserted, const std::string& replacement,
                                  bool retypingAllowed, std::function<void(ReplaceResult)> completion) {
  if (!retypingAllowed) {
    completion(ReplaceResult::unverifiable);
    return;
  }
  const pid_t pid = target.pid;
  QPointer<PasteService> self(this);
  // Uses frontCheck() rather than a lambda over `this`, because the typing thread asks it before
  // each key.
  auto stillInFront = frontCheck(pid);
  // One Backspace is counted per grapheme, not per byte: "né" with a separate combining accent is
  // four bytes but two graphemes, so two presses.
  const std::size_t count = text::graphemeCount(inserted);
  keyboard_.pressKeys(
      PasteKeyboardPort::Key::Backspace, count, stillInFront,
      [self, target, count, replacement, completion = std::move(completion)](PasteKeyboardPort::TypingReport r) {
        if (!self) return;
        // The result is handled on the main thread, and `self` is tested again there because the
        // service may go away while the work is queued.
        self->onMainThread([self, target, count, replacement, completion, r] {
          if (!self) return;
          // The replacement goes in only after a complete run of Backspaces; otherwise it would
          // land behind what is left of the old text.
          if (!r.sourceAvailable || r.interrupted) {
            self->log(LogLevel::Error, "Undo: Backspace stopped after " + std::to_string(r.charactersSent) + " of " +
                                           std::to_string(count) + ", pid=" + std::to_string(target.pid) +
                                           " left the front or keys are unavailable");
            completion(ReplaceResult::unverifiable);
            return;
          }
          if (replacement.empty()) {
            completion(ReplaceResult::retyped);
            return;
          }
          self->insertText(replacement, target, [completion](PasteResult result) {
            completion(result == PasteResult::ok ? ReplaceResult::retyped : ReplaceResult::unverifiable);
          });
        });
      });
}

}  // namespace koravo
