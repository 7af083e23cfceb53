// Puts finished text into the focused field of the application that was in front when recording
// began: through the accessibility bus, typed as synthetic keys, or pasted from the clipboard with the
// user's clipboard put back afterwards. No key is sent unless the target is in front at that moment.
#pragma once

#include "KoravoCore/insertion/selection_edit.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"
#include "app/insertion/paste_result.h"
#include "platform/ports/accessible_text_port.h"
#include "platform/ports/front_app_port.h"
#include "platform/ports/paste_clipboard_port.h"
#include "platform/ports/paste_keyboard_port.h"

#include <QCoroTask>
#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace koravo {

class PasteService : public QObject {
  Q_OBJECT
 public:
  struct Target {
    pid_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<FrontApp> app;
    bool operator==(const Target&) const = default;
  };

  // The focused field's selection captured at the key press, which a selection edit must find unchanged.
  struct SelectionTarget {
    pid_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    AccessibleTextPort::ElementPtr element;
    SelectionEditSnapshot snapshot;
    std::string windowClass;  // of the target's window, for the paste chord
    std::string name;         // for the log
  };

  // The last text the service put into a field, leading space included, and which field it was: what
  // stands before the caret there when the field does not show its text.
  struct Insertion {
    pid_t pid = 0;
    std::uint64_t window = 0;
    AccessibleTextPort::ElementPtr element;  // none when the field is not on the accessibility bus
    std::string text;
    // Where the pointer was once it was in: a click or a drag since may have moved the caret.
    std::optional<QPoint> pointer;
  };

  enum class ReplaceResult {
    replaced,      // found before the caret, selected and replaced
    notFound,      // the field was read, but the text is not right before a plain caret
    unverifiable,  // the field could not be read or written (or the target was not in front); unchanged
    retyped,       // deleted with Backspace and the replacement inserted without reading the field
  };
  static std::string_view replaceResultName(ReplaceResult result);

  enum class LogLevel { Info, Error };
  using LogFn = std::function<void(LogLevel, const std::string&)>;
  using DebugLogFn = LogSink;
  // Runs once, on the main thread, with the outcome of a delivery that paste() accepted.
  using Delivered = std::function<void(PasteResult)>;

  static constexpr int kFrontmostChecks = 12;
  static constexpr Duration kFrontmostCheckInterval = std::chrono::milliseconds(50);
  static constexpr Duration kClipboardRestoreDelay = std::chrono::milliseconds(400);
  static constexpr Duration kAccessibilitySettleDelay = std::chrono::milliseconds(30);
  static constexpr Duration kMultilinePasteDelay = std::chrono::milliseconds(50);
  static constexpr int kSelectionReadbacks = 40;
  static constexpr Duration kSelectionReadbackPause = std::chrono::milliseconds(50);

  // `log` receives the English diagnostic lines (never the text itself); by default they go to the
  // "koravo.paste" logging category.
  PasteService(FrontAppPort& front, AccessibleTextPort& accessibility, PasteKeyboardPort& keyboard,
               PasteClipboardPort& clipboard, Scheduler& scheduler, LogFn log = {}, QObject* parent = nullptr);

  // The pointer's place on the screen; none where it cannot be known. The desktop's pointer by default.
  using PointerPosition = std::function<std::optional<QPoint>()>;
  void setPointerPosition(PointerPosition position) { pointerPosition_ = std::move(position); }

  // Where the "[SelectionPaste]" lines go; the shared debug log by default.
  void setDebugLog(DebugLogFn debugLog) { debugLog_ = std::move(debugLog); }

  // Whether the accessibility bus is enabled, so other applications' fields can be read and written.
  bool isAccessibilityTrusted() { return accessibility_.isTrusted(); }
  const std::optional<Target>& target() const { return target_; }
  const std::optional<SelectionTarget>& selectionTarget() const { return selectionTarget_; }
  // Whether the saved target is a browser window whose process never joined the accessibility bus: a
  // browser started before the bus was switched on stays off it until it is restarted.
  bool targetIsBrowserOffBus();
  // Whether the saved target is a window of a browser we know.
  bool targetIsBrowser() const;
  // What a selection edit that captured no field reports: a browser off the bus must be restarted,
  // any other field cannot be rewritten.
  PasteResult noSelectionTargetResult();
  // Remembers the application in front now as where the next paste goes; forgets the captured selection.
  void saveTarget();
  std::optional<Target> frontmostTarget();
  // Asks for the target's window to come to the front when its application still runs.
  void activate(const Target& target);

  // Returns at once: ok when the delivery was scheduled (an empty text is ok and does nothing),
  // accessibilityDenied or noTarget. `delivered` later reports what became of an accepted delivery:
  // ok, notFrontmost or keysUnavailable. Latin-script text that would run into the word before the
  // caret goes in with one space before it; lastInsertion() then holds the text as it went in.
  PasteResult paste(const std::string& text, Delivered delivered = {});
  const std::optional<Insertion>& lastInsertion() const { return lastInsertion_; }
  // The user typed or the field was edited since: what stands before the caret is no longer known.
  void forgetLastInsertion() { lastInsertion_.reset(); }

  // Runs `action` 0.05 s after the first check that finds `pid` in front, or after the checks run
  // out; its argument says whether the target was in front at the last check.
  void runWhenFrontmost(pid_t pid, int remainingChecks, std::function<void(bool inFront)> action);

  // The delivery road for one text: clipboard for several lines, keys for applications that want
  // them, else the accessibility bus with keys as the fallback.
  void insertText(const std::string& text, const Target& target, Delivered done);
  void typeText(const std::string& text, pid_t pid, Delivered done);
  void pasteViaClipboard(const std::string& text, const Target& target, Delivered done);
  // Reports true when the insertion is taken as done.
  void insertViaAccessibility(const std::string& text, pid_t pid, std::function<void(bool)> done);

  // Replaces `inserted`, expected right before the caret, by `replacement`. Completes exactly once on
  // the main thread; the field is touched and keys are sent only while the target is in front.
  void replaceTextBeforeCursor(const Target& target, const std::string& inserted, const std::string& replacement,
                               bool retypingAllowed, std::function<void(ReplaceResult)> completion);

  // Captures the focused field's selection of the saved target while it is in front (a caret allowed).
  void captureSelectionTarget();
  // The same, but only a non-empty selection holding exactly `selectedText`.
  void captureSelectionTargetMatching(const std::string& selectedText);
  std::optional<SelectionEditSnapshot> readSnapshot(const AccessibleTextPort::ElementPtr& element);
  // Writes `replacement` over the captured selection once it is checked to be unchanged, and reads
  // it back. One runs at a time in the process. Returns ok, accessibilityDenied, selectionChanged,
  // unsupportedField, unconfirmed or unchanged.
  QCoro::Task<PasteResult> replaceSelection(std::string replacement, std::string expectedSelectedText,
                                            bool allowEmptySelection, CancellationToken token = {});
  static PasteResult pasteResultFor(SelectionEditResult result);

  // The name logs and history entries give an application: its window class, else its desktop entry
  // (a window's instance name, such as Firefox's "Navigator", says nothing).
  static std::optional<std::string> applicationName(const FrontApp& app);
  static bool prefersKeyboardEvents(const std::optional<std::string>& bundleIdentifier);
  // Terminals paste with Ctrl+Shift+V (Ctrl+V is a control character there).
  static bool needsShiftPaste(const std::optional<std::string>& bundleIdentifier, const std::string& windowClass);
  static bool isMultiline(std::string_view text);
  static std::optional<std::string> failureMessage(PasteResult result) { return pasteFailureMessage(result); }

 private:
  class SelectionPort;

  bool isInFront(pid_t pid);
  // Puts `text` into the target's focused field, spaced from what stands before the caret.
  void deliver(const std::string& text, const Target& target, Delivered delivered);
  // Read from the field, else known from the last insertion into the same field; none when unknown.
  std::optional<char32_t> characterBeforeInsertion(const Target& target, const AccessibleTextPort::ElementPtr& element);
  // The same check for the typing thread, asked right before each key: it holds the port, not the service.
  PasteKeyboardPort::FrontCheck frontCheck(pid_t pid);
  void captureSelection(const std::optional<std::string>& matching);
  void retypeOrRefuse(const Target& target, const std::string& inserted, const std::string& replacement,
                      bool retypingAllowed, std::function<void(ReplaceResult)> completion);
  void debug(const std::string& line, std::source_location where = std::source_location::current());
  void log(LogLevel level, const std::string& line);
  void onMainThread(std::function<void()> work);

  FrontAppPort& front_;
  AccessibleTextPort& accessibility_;
  PasteKeyboardPort& keyboard_;
  PasteClipboardPort& clipboard_;
  Scheduler& scheduler_;
  LogFn log_;
  DebugLogFn debugLog_;
  std::optional<Target> target_;
  std::optional<SelectionTarget> selectionTarget_;
  std::optional<Insertion> lastInsertion_;
  PointerPosition pointerPosition_;
  // One selection edit at a time in the whole process (main thread only).
  static inline bool selectionEditBusy_ = false;
};

}  // namespace koravo
