/*
 * Puts text into the application that was in front when saveTarget() ran. paste() checks the
 * preconditions, activates the target and polls until it is in front; deliver() then settles the
 * leading space, and insertText() chooses between the clipboard, typed keys and a write over the
 * accessibility bus, with keys as the fallback for the last. The final outcome travels back
 * through the Delivered callback. lastInsertion_ carries the last confirmed text to the next
 * delivery, for fields that cannot be read. Deferred steps hold a QPointer and do nothing once the
 * service is destroyed.
 */
#include "app/insertion/paste_service.h"

#include "KoravoCore/insertion/leading_space.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/text/utf8.h"

#include <QLoggingCategory>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <array>

namespace koravo {
namespace {

Q_LOGGING_CATEGORY(lcPaste, "koravo.paste")

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which the bytes of non-ASCII
  // text can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Terminal emulators by desktop-entry id or WM_CLASS (compared in lower case).
constexpr std::array<std::string_view, 30> kTerminals{
    "org.gnome.terminal", "gnome-terminal", "gnome-terminal-server", "org.gnome.console", "kgx",
    "org.kde.konsole", "konsole", "xfce4-terminal", "org.xfce.terminal", "com.gexperts.tilix",
    "tilix", "terminator", "kitty", "alacritty", "org.alacritty", "foot", "footclient",
    "org.wezfurlong.wezterm", "wezterm", "qterminal", "lxterminal", "mate-terminal",
    "terminology", "guake", "tilda", "yakuake", "org.kde.yakuake", "sakura", "dev.warp.warp", "warp"};

}  // namespace

// The ports and the scheduler are kept as references, so they must outlive the service.
PasteService::PasteService(FrontAppPort& front, AccessibleTextPort& accessibility, PasteKeyboardPort& keyboard,
                           PasteClipboardPort& clipboard, Scheduler& scheduler, LogFn log, QObject* parent)
    : QObject(parent),
      front_(front),
      accessibility_(accessibility),
      keyboard_(keyboard),
      clipboard_(clipboard),
      scheduler_(scheduler),
      log_(std::move(log)) {
  pointerPosition_ = []() -> std::optional<QPoint> {
    // QCursor needs a GUI application. Without one every reading is empty, and two empty readings
    // compare equal, so the pointer check in characterBeforeInsertion() then never objects.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
    return QCursor::pos();
  };
}

void PasteService::log(LogLevel level, const std::string& line) {
  if (log_) {
    log_(level, line);
  } else if (level == LogLevel::Error) {
    qCWarning(lcPaste, "%s", line.c_str());
  } else {
    qCInfo(lcPaste, "%s", line.c_str());
  }
}

void PasteService::debug(const std::string& line, std::source_location where) {
  if (debugLog_) {
    debugLog_(line, where);
  } else {
    debugLog(line, where);
  }
}

// Runs the work at once on the service's own thread, otherwise queues it there. Queued work is
// dropped by Qt if the service is destroyed first.
void PasteService::onMainThread(std::function<void()> work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool PasteService::isInFront(pid_t pid) { return frontCheck(pid)(); }

// The returned check asks for the front application anew at each call. It captures the port and
// not the service, so it may outlive the service but not the port.
PasteKeyboardPort::FrontCheck PasteService::frontCheck(pid_t pid) {
  FrontAppPort* front = &front_;
  return [front, pid] {
    const auto app = front->frontmost();
    return app && app->pid == pid;
  };
}

std::optional<PasteService::Target> PasteService::frontmostTarget() {
  auto app = front_.frontmost();
  if (!app) return std::nullopt;
  return Target{app->pid, app->bundleIdentifier, *app};
}

// A target whose process has ended is left alone; the wait for the front then decides.
void PasteService::activate(const Target& target) {
  if (target.app && front_.isRunning(target.pid)) front_.activate(*target.app);
}

// With no application in front target_ ends up empty, and paste() falls back to whatever is in
// front at that time.
void PasteService::saveTarget() {
  selectionTarget_.reset();
  target_ = frontmostTarget();
  if (!target_) return;
  log(LogLevel::Info, "Paste target saved: pid=" + std::to_string(target_->pid) +
                          ", app=" + (target_->app ? applicationName(*target_->app) : std::nullopt).value_or("unknown"));
}

// A return of ok says only that the delivery has begun, or that the text was empty; how it ended
// comes through delivered. When another result is returned, delivered is not called, so a caller
// has to handle both ways.
PasteResult PasteService::paste(const std::string& text, Delivered delivered) {
  if (text.empty()) {
    if (delivered) delivered(PasteResult::ok);
    return PasteResult::ok;
  }
  if (!accessibility_.isTrusted()) {
    log(LogLevel::Error, "Accessibility not granted; cannot paste");
    return PasteResult::accessibilityDenied;
  }
  std::optional<Target> chosen;
  // The saved target counts only while its process runs; otherwise the application now in front is
  // used.
  if (target_ && target_->app && front_.isRunning(target_->pid)) {
    chosen = target_;
  } else {
    chosen = frontmostTarget();
  }
  if (!chosen) {
    log(LogLevel::Error, "No paste target available");
    return PasteResult::noTarget;
  }
  activate(*chosen);
  // Copied because target_ may be saved anew while the wait goes on.
  const Target t = *chosen;
  QPointer<PasteService> self(this);
  runWhenFrontmost(t.pid, kFrontmostChecks, [self, text, t, delivered](bool inFront) {
    if (!self) return;
    if (!inFront) {
      // Keys would land in whatever window is in front instead: nothing is sent.
      self->log(LogLevel::Error, "Target pid=" + std::to_string(t.pid) + " never came to the front; not pasting");
      if (delivered) delivered(PasteResult::notFrontmost);
      return;
    }
    self->deliver(text, t, delivered);
  });
  return PasteResult::ok;
}

void PasteService::deliver(const std::string& text, const Target& target, Delivered delivered) {
  AccessibleTextPort::ElementPtr element = accessibility_.focusedElement(target.pid);
  const std::optional<char32_t> before = characterBeforeInsertion(target, element);
  // An unknown character before the caret means no space is added.
  const bool spaced = before && needsLeadingSpace(*before, text);
  if (spaced) log(LogLevel::Info, "Leading space added before Latin text");
  Insertion insertion{target.pid, target.app ? target.app->window : 0, std::move(element),
                      spaced ? " " + text : text, std::nullopt};
  // Until this delivery is known to be in, the field's last character is not known either.
  lastInsertion_.reset();
  QPointer<PasteService> self(this);
  // A separate copy, because insertion is moved into the callback in the same call and
  // insertText() takes its text by reference.
  const std::string inserted = insertion.text;
  insertText(inserted, target, [self, insertion = std::move(insertion), delivered](PasteResult result) mutable {
    if (self && result == PasteResult::ok) {
      // Read when the insertion is confirmed, so pointer movement during the delivery does not
      // count against it.
      insertion.pointer = self->pointerPosition_();
      self->lastInsertion_ = std::move(insertion);
    }
    if (delivered) delivered(result);
  });
}

// Prefers what the field itself shows. Only if its value or caret cannot be read, or yields no
// character, does it fall back to the end of the last insertion, and then only for the same
// process, window and field with the pointer unmoved.
std::optional<char32_t> PasteService::characterBeforeInsertion(const Target& target,
                                                               const AccessibleTextPort::ElementPtr& element) {
  if (element) {
    const auto value = accessibility_.copyStringAttribute(AccessibleTextPort::Attribute::Value, element);
    const auto range = value ? accessibility_.selectedRange(element) : std::nullopt;
    if (range) {
      if (const auto character = characterBeforeCaret(*value, range->location)) return character;
    }
  }
  if (!lastInsertion_ || lastInsertion_->pid != target.pid ||
      lastInsertion_->window != (target.app ? target.app->window : 0)) {
    return std::nullopt;
  }
  const auto& remembered = lastInsertion_->element;
  // Two unreadable focuses count as the same field; if just one of the two is known, they do not.
  const bool sameField = element ? remembered && accessibility_.isSameElement(remembered, element) : !remembered;
  if (!sameField) return std::nullopt;
  // Keys typed since already forgot the insertion; the pointer may have selected or clicked elsewhere
  // in the field, and a field that cannot be read would not show it.
  if (pointerPosition_() != lastInsertion_->pointer) {
    log(LogLevel::Info, "Pointer moved since the last insertion; what stands before the caret is not known");
    return std::nullopt;
  }
  return lastCharacter(lastInsertion_->text);
}

// Checks at once and then once per interval. With remainingChecks at 3, a target that never comes
// is checked at 0, 1, 2 and 3 intervals, and action(false) runs at the fourth.
void PasteService::runWhenFrontmost(pid_t pid, int remainingChecks, std::function<void(bool)> action) {
  QPointer<PasteService> self(this);
  const bool inFront = isInFront(pid);
  if (inFront || remainingChecks <= 0) {
    // Even a check that succeeds at once goes through the scheduler, which gives the window one
    // more interval before text is sent. inFront is the reading from before that wait; typing and
    // the clipboard path check again.
    scheduler_.schedule(kFrontmostCheckInterval, [self, action = std::move(action), inFront] {
      if (self) action(inFront);
    });
    return;
  }
  scheduler_.schedule(kFrontmostCheckInterval, [self, pid, remainingChecks, action = std::move(action)]() mutable {
    if (self) self->runWhenFrontmost(pid, remainingChecks - 1, std::move(action));
  });
}

// Looks at the first code point of each grapheme, which is enough because a CR LF pair is one
// grapheme that begins with CR. A single trailing line break already makes the text multiline.
bool PasteService::isMultiline(std::string_view text) {
  for (const std::string& g : text::graphemes(text)) {
    const std::u32string cps = text::toCodePoints(g);
    if (cps.empty()) continue;
    switch (cps.front()) {
      case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
      default: break;
    }
  }
  return false;
}

std::optional<std::string> PasteService::applicationName(const FrontApp& app) {
  if (!app.windowClass.empty()) return app.windowClass;
  return app.bundleIdentifier;
}

// Compares the lower-cased id with exact names, prefixes and the terminals. "Code-Insiders"
// becomes "code-insiders" and matches the prefix "code-", while "codeblocks" matches nothing.
// Without an id the answer is false, so the accessibility write is tried first.
bool PasteService::prefersKeyboardEvents(const std::optional<std::string>& bundleIdentifier) {
  if (!bundleIdentifier) return false;
  const std::string id = lower(*bundleIdentifier);
  // Applications whose fields take accessibility writes badly, by desktop-entry id.
  static constexpr std::array<std::string_view, 6> kExact{"slack", "com.slack.slack", "codium",
                                                          "com.vscodium.codium", "code", "dev.warp.warp"};
  static constexpr std::array<std::string_view, 6> kPrefixes{"code-", "com.visualstudio.code", "google-chrome",
                                                             "com.google.chrome", "microsoft-edge", "com.microsoft.edge"};
  for (auto e : kExact) {
    if (id == e) return true;
  }
  for (auto p : kPrefixes) {
    if (startsWith(id, p)) return true;
  }
  for (auto t : kTerminals) {
    if (id == t) return true;
  }
  return false;
}

// Terminals commonly hand plain Ctrl+V to the program running inside, so they need the other
// chord. Either the id or the window class is enough, which covers a terminal that has no known
// id.
bool PasteService::needsShiftPaste(const std::optional<std::string>& bundleIdentifier, const std::string& windowClass) {
  const std::string cls = lower(windowClass);
  const std::string id = bundleIdentifier ? lower(*bundleIdentifier) : std::string();
  for (auto t : kTerminals) {
    if (id == t || cls == t) return true;
  }
  return false;
}

// The order of the tests matters: multiline text goes through the clipboard even for applications
// that prefer keys.
void PasteService::insertText(const std::string& text, const Target& target, Delivered done) {
  if (isMultiline(text)) {
    log(LogLevel::Info, "Multiline text — pasting via clipboard");
    pasteViaClipboard(text, target, std::move(done));
    return;
  }
  if (prefersKeyboardEvents(target.bundleIdentifier)) {
    log(LogLevel::Info, "Using keyboard events (bundle matched): " + target.bundleIdentifier.value_or("?"));
    typeText(text, target.pid, std::move(done));
    return;
  }
  QPointer<PasteService> self(this);
  const pid_t pid = target.pid;
  // A false here starts the typing, so it must be reported only when the field did not take the
  // text; otherwise the text would go in twice.
  insertViaAccessibility(text, pid, [self, text, pid, done = std::move(done)](bool inserted) mutable {
    if (!self) return;
    if (inserted) {
      self->log(LogLevel::Info, "Accessibility-bus insert succeeded for " + std::to_string(text::graphemeCount(text)) + " chars");
      if (done) done(PasteResult::ok);
      return;
    }
    self->log(LogLevel::Info, "Accessibility-bus insert failed or unverified — falling back to keyboard events");
    self->typeText(text, pid, std::move(done));
  });
}

// Types the text and turns the keyboard's report into a result. The front check goes along so that
// typing can stop partway when the target loses the front.
void PasteService::typeText(const std::string& text, pid_t pid, Delivered done) {
  QPointer<PasteService> self(this);
  auto stillInFront = frontCheck(pid);
  const std::size_t total = text::graphemeCount(text);
  keyboard_.typeText(text, stillInFront, [self, pid, total, done = std::move(done)](PasteKeyboardPort::TypingReport r) {
    if (!self) return;
    // The report may arrive on another thread, while logging and done belong on the service's
    // thread.
    self->onMainThread([self, pid, total, done, r] {
      if (!self) return;
      if (!r.sourceAvailable) {
        self->log(LogLevel::Error, "Keyboard insert: could not create CGEventSource");
        if (done) done(PasteResult::keysUnavailable);
        return;
      }
      // Part of the text may already be in the field, for example 12 of 40 characters; the result
      // is notFrontmost all the same, and the count goes only to the log.
      if (r.interrupted) {
        self->log(LogLevel::Error, "Keyboard insert: stopped after " + std::to_string(r.charactersSent) + " of " +
                                       std::to_string(total) + " chars, pid=" + std::to_string(pid) +
                                       " left the front");
        if (done) done(PasteResult::notFrontmost);
        return;
      }
      self->log(LogLevel::Info, "Keyboard insert: sent " + std::to_string(r.charactersSent) + " chars to pid=" +
                                    std::to_string(pid));
      if (done) done(PasteResult::ok);
    });
  });
}

// Borrows the clipboard: snapshot, write, send the paste chord, then restore after a delay. Each
// restore first checks that the clipboard still holds our text, so a newer copy by the user is not
// overwritten.
void PasteService::pasteViaClipboard(const std::string& text, const Target& target, Delivered done) {
  const pid_t pid = target.pid;
  auto stillInFront = [this, pid] { return isInFront(pid); };
  // Leave the user's clipboard alone when the paste could not happen anyway.
  if (!stillInFront()) {
    log(LogLevel::Error, "Clipboard paste: pid=" + std::to_string(pid) + " is not in front; not pasting");
    if (done) done(PasteResult::notFrontmost);
    return;
  }
  // Must be taken before the write below, which replaces what it saves.
  PasteClipboardPort::Snapshot saved = clipboard_.snapshot();
  clipboard_.writeTransientText(text);
  const auto chord = needsShiftPaste(target.bundleIdentifier, target.app ? target.app->windowClass : std::string())
                         ? PasteKeyboardPort::Chord::ShiftPaste
                         : PasteKeyboardPort::Chord::Paste;
  // The chord was not sent, so nothing will read the clipboard and it can be put back at once.
  if (!keyboard_.postChord(chord, stillInFront)) {
    if (clipboard_.stillHolds(text)) clipboard_.restore(saved);
    log(LogLevel::Error, "Clipboard paste: pid=" + std::to_string(pid) + " left the front; not pasting");
    if (done) done(PasteResult::notFrontmost);
    return;
  }
  QPointer<PasteService> self(this);
  // The target fetches the clipboard only after it has handled the chord; restoring right away
  // could make it paste the old content.
  scheduler_.schedule(kClipboardRestoreDelay, [self, text, saved = std::move(saved)] {
    if (!self) return;
    // Someone else wrote to the clipboard meanwhile: theirs stays.
    if (!self->clipboard_.stillHolds(text)) return;
    self->clipboard_.restore(saved);
  });
  // Reported once the chord is sent, ahead of the restore. Whether the application really pasted
  // is not checked.
  if (done) done(PasteResult::ok);
}

// Replaces the selection of the focused field and verifies the result by reading the field back.
// done must be callable, since it is not tested for null; it runs either inside this call or after
// the settle delay.
void PasteService::insertViaAccessibility(const std::string& text, pid_t pid, std::function<void(bool)> done) {
  using Attribute = AccessibleTextPort::Attribute;
  auto element = accessibility_.focusedElement(pid);
  if (!element) {
    log(LogLevel::Info, "Accessibility bus: no focused element for pid=" + std::to_string(pid));
    done(false);
    return;
  }
  const auto settable = accessibility_.isSelectedTextSettable(element);
  if (settable.error != 0 || !settable.settable) {
    log(LogLevel::Info, "Accessibility bus: selected text not settable (err=" + std::to_string(settable.error) + ")");
    done(false);
    return;
  }
  // Value and selection are read before the write, as the write changes both.
  const std::optional<std::string> before = accessibility_.copyStringAttribute(Attribute::Value, element);
  const auto range = accessibility_.selectedRange(element);
  std::optional<std::u16string> expected;
  if (before && range) {
    // The selection counts in UTF-16 units, so the value is converted before the replacement. With
    // the value "abcd", location 1, length 2 and the text "X", the field is expected to show
    // "aXd".
    std::u16string value = text::toUtf16(*before);
    const long size = static_cast<long>(value.size());
    // A range that does not fit the value gives no expectation: location 3 and length 2 in 4 units
    // would end at 5.
    if (range->location >= 0 && range->length >= 0 && range->location + range->length <= size) {
      value.replace(static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length),
                    text::toUtf16(text));
      expected = std::move(value);
    }
  }
  const auto error = accessibility_.setSelectedText(element, text);
  if (error != 0) {
    log(LogLevel::Info, "Accessibility bus: set failed (err=" + std::to_string(error) + ")");
    done(false);
    return;
  }
  // Without an expected value the insertion counts as done whatever the field shows afterwards.
  if (!expected) {
    done(true);
    return;
  }
  // The write is synchronous: a field that applied it already shows the expected value, so there is
  // nothing to wait for. Any other reading may still be settling and is judged after the wait.
  if (const auto now = accessibility_.copyStringAttribute(Attribute::Value, element);
      now && text::toUtf16(*now) == *expected) {
    done(true);
    return;
  }
  QPointer<PasteService> self(this);
  scheduler_.schedule(kAccessibilitySettleDelay, [self, element, before, expected, done = std::move(done)] {
    if (!self) return;
    const auto after = self->accessibility_.copyStringAttribute(Attribute::Value, element);
    // A field that can no longer be read counts as done, because typing the text again could
    // double it. Text identical to the selection it replaces also ends as done, since this
    // comparison comes before the one for an unchanged value.
    if (!after || text::toUtf16(*after) == *expected) {
      done(true);
      return;
    }
    // The one reading that shows the write had no effect, and so the only one after the wait that
    // leads to the keyboard fallback.
    if (before && *after == *before) {
      self->log(LogLevel::Info, "Accessibility bus: value unchanged after set — insertion did not occur");
      done(false);
      return;
    }
    // The field may have altered the text while taking it. Reporting failure would type it a
    // second time on top of what is there.
    self->log(LogLevel::Info, "Accessibility bus: value changed but not as expected — treating as partial success");
    done(true);
  });
}

}  // namespace koravo
