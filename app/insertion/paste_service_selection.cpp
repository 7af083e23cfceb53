// The verified selection edit on paste delivery's side: capturing the selection at the key press, the
// accessibility port the edit reads and writes the field through, and the entry point.
#include "KoravoCore/launch/browser_command.h"
#include "app/insertion/paste_service.h"
#include "app/insertion/selection_clipboard.h"
#include "app/insertion/verified_selection_edit.h"
#include "app/support/sleep.h"

namespace koravo {

using Attribute = AccessibleTextPort::Attribute;

// Reads and writes the captured field only while it is still the focused element of the target in
// front; every read notes what it found, and the last finding goes into the log line of the edit.
class PasteService::SelectionPort final : public SelectionEditPort {
 public:
  // Keeps its own copy of the captured target, so a new capture or saveTarget() during the edit
  // does not change what is compared. `owner` is held by reference and must outlive the port.
  SelectionPort(PasteService& owner, SelectionTarget saved, CancellationToken token)
      : owner_(owner), saved_(std::move(saved)), token_(std::move(token)) {}

  // Returns what the field holds now, even when it differs from the capture; the difference is
  // only noted in the status. Callers that need an unchanged field compare the result themselves.
  std::optional<SelectionEditSnapshot> snapshot() override {
    auto element = lookUp();
    if (!element) return std::nullopt;
    auto s = owner_.readSnapshot(element);
    if (!s) {
      readbackStatus_ = "unreadable";
      return std::nullopt;
    }
    readbackStatus_ = *s == saved_.snapshot ? "unchanged" : "changed";
    return s;
  }

  // Reads the text alone, so it still gives an answer when the range or selected text cannot be
  // read. Its statuses carry the "value-" prefix to tell them from those of snapshot().
  std::optional<std::string> readValue() override {
    auto element = lookUp();
    if (!element) return std::nullopt;
    auto value = owner_.accessibility_.copyStringAttribute(Attribute::Value, element);
    if (!value) {
      readbackStatus_ = "value-unreadable";
    } else {
      readbackStatus_ = *value == saved_.snapshot.value ? "value-unchanged" : "value-changed";
    }
    return value;
  }

  bool supportsDirectWrite() override {
    // Applications listed for standard paste or key events are settled before the field is asked,
    // so a field that claims to be settable does not override the list.
    if (SelectionEditCompatibility::prefersStandardPaste(saved_.bundleIdentifier) ||
        PasteService::prefersKeyboardEvents(saved_.bundleIdentifier)) {
      owner_.debug("[SelectionPaste] transport=standard-paste");
      return false;
    }
    const auto settable = owner_.accessibility_.isSelectedTextSettable(saved_.element);
    // Both parts are needed: error 0 with settable false means the field answered, and the answer
    // was no.
    const bool direct = settable.error == 0 && settable.settable;
    owner_.debug(std::string("[SelectionPaste] transport=") + (direct ? "accessibility-bus" : "standard-paste") +
                 " capability=" + std::to_string(settable.error));
    return direct;
  }

  // Checks the field once more right before writing. `uncertain` covers both a field that no
  // longer matches, where nothing was written, and an error that leaves open whether the text went
  // in.
  SelectionWriteResult writeSelectedText(const std::string& text) override {
    const auto now = snapshot();
    if (!now || *now != saved_.snapshot) return SelectionWriteResult::uncertain;
    const auto code = owner_.accessibility_.setSelectedText(saved_.element, text);
    owner_.debug("[SelectionPaste] accessibility-bus-response=" + std::to_string(code));
    if (code == 0) return SelectionWriteResult::submitted;
    // Only these two codes mean that the field does not offer the operation, so they are kept
    // apart from errors with an unclear effect.
    if (code == AccessibleTextPort::kErrorUnsupported || code == AccessibleTextPort::kErrorNotImplemented) {
      return SelectionWriteResult::unsupported;
    }
    return SelectionWriteResult::uncertain;
  }

  // Puts the text on the clipboard and sends the paste chord; false means that a check failed or
  // the chord was not posted.
  bool pasteReplacement(const std::string& text) override {
    if (!stillCaptured() || token_.isCancelled()) return false;
    clipboard_ = SelectionClipboard::create(text, owner_.clipboard_);
    if (!clipboard_) return false;
    // Everything is checked again because the focus, the selection, the clipboard's owner or the
    // token may have changed while the clipboard was being set up. Returning here leaves
    // `clipboard_` set, so replaceSelection() still restores the user's content.
    if (!stillCaptured() || !clipboard_->stillHeld() || token_.isCancelled()) return false;
    const auto chord = PasteService::needsShiftPaste(saved_.bundleIdentifier, saved_.windowClass)
                           ? PasteKeyboardPort::Chord::ShiftPaste
                           : PasteKeyboardPort::Chord::Paste;
    const pid_t pid = saved_.pid;
    PasteService& owner = owner_;
    // The front check runs with the chord itself, after the checks above, and captures the service
    // and pid rather than the port.
    return owner_.keyboard_.postChord(chord, [&owner, pid] { return owner.isInFront(pid); });
  }

  // True once the clipboard was taken over, even if no chord followed; this decides whether a
  // restore is due.
  bool usedClipboard() const { return clipboard_ != nullptr; }
  void restoreClipboard() {
    if (clipboard_) clipboard_->restore();
  }
  const std::string& readbackStatus() const { return readbackStatus_; }

 private:
  bool stillCaptured() {
    const auto now = snapshot();
    return now && *now == saved_.snapshot;
  }

  // The captured element, while it still holds the focus of the target in front.
  AccessibleTextPort::ElementPtr lookUp() {
    AccessibleTextPort& ax = owner_.accessibility_;
    // The focused element is fetched anew each time and matched with isSameElement(), since two
    // handles may stand for one field. On failure the callers return at once, so the status set
    // below survives into the log.
    if (ax.isTrusted() && owner_.isInFront(saved_.pid)) {
      auto element = ax.focusedElement(saved_.pid);
      if (element && ax.isSameElement(element, saved_.element)) return element;
    }
    readbackStatus_ = "focus-or-permission-unavailable";
    return nullptr;
  }

  PasteService& owner_;
  SelectionTarget saved_;
  CancellationToken token_;
  // Empty until pasteReplacement() takes the clipboard.
  std::unique_ptr<SelectionClipboard> clipboard_;
  std::string readbackStatus_ = "not-read";
};

std::optional<SelectionEditSnapshot> PasteService::readSnapshot(const AccessibleTextPort::ElementPtr& element) {
  auto value = accessibility_.copyStringAttribute(Attribute::Value, element);
  if (!value) return std::nullopt;
  const auto range = accessibility_.selectedRange(element);
  if (!range) return std::nullopt;
  auto selected = accessibility_.copyStringAttribute(Attribute::SelectedText, element);
  // A field may leave out the selected text when there is only a caret: length 0 becomes "". With
  // length 3 and no text the selection cannot be verified, so there is no snapshot.
  if (!selected && range->length != 0) return std::nullopt;
  return SelectionEditSnapshot{std::move(*value), range->location, range->length, selected.value_or("")};
}

void PasteService::captureSelectionTarget() { captureSelection(std::nullopt); }

void PasteService::captureSelectionTargetMatching(const std::string& selectedText) { captureSelection(selectedText); }

void PasteService::captureSelection(const std::optional<std::string>& matching) {
  // Dropped first, so that each early return below leaves no target instead of an older one.
  selectionTarget_.reset();
  if (!target_ || !isInFront(target_->pid)) return;
  auto element = accessibility_.focusedElement(target_->pid);
  if (!element) return;
  auto snapshot = readSnapshot(element);
  if (!snapshot) return;
  // Only a selection whose offsets and text agree is kept: a field that misreports them is never
  // written to later.
  if (matching) {
    // The selection is replaced by its own text purely as a probe: replacing() yields nothing when
    // range and text disagree. False rules out an empty selection; the branch without `matching`
    // passes true and so accepts a caret.
    if (snapshot->selectedText != *matching || !snapshot->replacing(*matching, false)) return;
  } else if (!snapshot->replacing("", true)) {
    return;
  }
  selectionTarget_ = SelectionTarget{target_->pid,
                                     target_->bundleIdentifier,
                                     std::move(element),
                                     std::move(*snapshot),
                                     target_->app ? target_->app->windowClass : std::string(),
                                     target_->app ? applicationName(*target_->app).value_or("") : std::string()};
}

bool PasteService::targetIsBrowser() const {
  return target_ && target_->app &&
         BrowserCommand::familyOf(target_->app->bundleIdentifier, target_->app->windowClass) != nullptr;
}

bool PasteService::targetIsBrowserOffBus() {
  if (!targetIsBrowser()) return false;
  // targetIsBrowser() has established that target_ is set. With the bus disabled the answer is
  // false, because being absent from it then says nothing about the browser.
  return accessibility_.isTrusted() && !accessibility_.hasJoinedBus(target_->pid);
}

PasteResult PasteService::noSelectionTargetResult() {
  return targetIsBrowserOffBus() ? PasteResult::browserRestartNeeded : PasteResult::unsupportedField;
}

PasteResult PasteService::pasteResultFor(SelectionEditResult result) {
  switch (result) {
    case SelectionEditResult::applied: return PasteResult::ok;
    case SelectionEditResult::unchanged: return PasteResult::unchanged;
    case SelectionEditResult::changed: return PasteResult::selectionChanged;
    case SelectionEditResult::unavailable: return PasteResult::unsupportedField;
    case SelectionEditResult::unconfirmed: return PasteResult::unconfirmed;
  }
  // Reached only for a value outside the enumerators, which is treated like a field that cannot be
  // edited.
  return PasteResult::unsupportedField;
}

// The strings and token are taken by value because the coroutine uses them after it may have been
// suspended, when a caller's temporaries would be gone.
QCoro::Task<PasteResult> PasteService::replaceSelection(std::string replacement, std::string expectedSelectedText,
                                                        bool allowEmptySelection, CancellationToken token) {
  // The edited field no longer ends where the last insertion left it.
  lastInsertion_.reset();
  if (!accessibility_.isTrusted()) co_return PasteResult::accessibilityDenied;
  if (!selectionTarget_) co_return noSelectionTargetResult();
  // A second edit during a running one gets the same answer as a selection that no longer matches.
  // This must come before BusyFlag, or a refused call would clear the running edit's flag on its
  // way out.
  if (selectionTarget_->snapshot.selectedText != expectedSelectedText || selectionEditBusy_) {
    co_return PasteResult::selectionChanged;
  }
  // Cleared however this edit ends, even when its task is dropped half-way.
  struct BusyFlag {
    BusyFlag() { selectionEditBusy_ = true; }
    ~BusyFlag() { selectionEditBusy_ = false; }
  } busy;
  // Copied because selectionTarget_ can be reset or captured anew while this coroutine is
  // suspended.
  const SelectionTarget saved = *selectionTarget_;
  SelectionPort port(*this, saved, token);
  Scheduler& scheduler = scheduler_;
  // Awaited by name: GCC 12 destroys an awaited temporary task twice.
  auto editing = VerifiedSelectionEdit::apply(
      std::move(replacement), saved.snapshot, port, kSelectionReadbacks, allowEmptySelection,
      [&scheduler, token] { return sleepFor(scheduler, kSelectionReadbackPause, token); }, scheduler_, token);
  const SelectionEditResult result = co_await editing;
  debug("[SelectionPaste] result=" + std::string(selectionEditResultName(result)) +
        " app=" + (saved.name.empty() ? std::string("unknown") : saved.name) + " clipboard=" + (port.usedClipboard() ? "true" : "false") +
        " readback=" + port.readbackStatus());
  if (port.usedClipboard()) {
    // The wait is not cut short: the user's clipboard comes back in any case.
    // Awaited by name: GCC 12 destroys a temporary argument of an awaited call twice.
    auto restoreDelay = sleepFor(scheduler_, kClipboardRestoreDelay, CancellationToken());
    // The target fetches the clipboard some time after the chord, so restoring at once could make
    // it paste the user's old content. `busy` lives until the coroutine ends, which keeps another
    // edit off the clipboard during these 400 ms.
    co_await restoreDelay;
    port.restoreClipboard();
  }
  co_return pasteResultFor(result);
}

}  // namespace koravo
