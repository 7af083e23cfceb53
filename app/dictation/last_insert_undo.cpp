/*
 * Replaces the last inserted text in its field with either its undo text or its unformatted
 * transcript, and pastes the last transcript again. An undo first checks the stored insertion,
 * then finds and activates a target application, waits for it to come to the front and asks the
 * paste service for the replacement. The outcome comes back through one completion, which ends in
 * `recordUndo` or `finishWithFailureSound`. The insertion, transcript and error stay with the
 * session hooks, so this object holds no copy between calls.
 */
#include "app/dictation/last_insert_undo.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/uuid.h"

#include <QPointer>

namespace koravo {

LastInsertUndo::LastInsertUndo(PasteService& paste, SoundCuePlayer& sounds, HistoryStore& history, const Clock& clock,
                               Session session, LogSink debugLog, QObject* parent)
    : QObject(parent),
      paste_(paste),
      sounds_(sounds),
      history_(history),
      clock_(clock),
      session_(std::move(session)),
      debugLog_(debugLog ? std::move(debugLog) : debugLogSink()) {}

void LastInsertUndo::debug(const std::string& line, std::source_location where) { debugLog_(line, where); }

void LastInsertUndo::undoLastInsert(bool revertToUnformatted) {
  const std::optional<LastInsert> last = session_.lastInsert();
  // The window is half open: an insertion 119 s old can still be undone, one exactly 120 s old
  // cannot.
  if (!last || clock_.wallNow() - last->date >= kUndoWindow) {
    finishWithFailureSound(localized("取り消せる入力がありません"));
    return;
  }
  if (last->sent) {
    finishWithFailureSound(localized("送信済みのため取り消せません"));
    return;
  }
  if (revertToUnformatted && !last->unformatted) {
    finishWithFailureSound(localized("整形していない入力です"));
    return;
  }
  // The callbacks below run after this function may have returned, so they capture their own
  // copies of the insertion and the replacement. The dereference of `unformatted` relies on the
  // check just above.
  const LastInsert insert = *last;
  const std::string replacement = revertToUnformatted ? *insert.unformatted : insert.undoText;

  // Becomes null when this object is destroyed, which lets a late completion end without touching
  // it.
  QPointer<LastInsertUndo> self(this);
  auto completion = [self, insert, replacement](PasteService::ReplaceResult result) {
    if (!self) return;
    self->debug("[DC] 取り消し: " + std::string(PasteService::replaceResultName(result)));
    switch (result) {
      case PasteService::ReplaceResult::notFound:
        self->finishWithFailureSound(localized("入れた文が見つかりません"));
        return;
      case PasteService::ReplaceResult::unverifiable:
        self->finishWithFailureSound(localized("この入力欄では取り消せません"));
        return;
      case PasteService::ReplaceResult::replaced:
      case PasteService::ReplaceResult::retyped:
        self->recordUndo(insert, replacement);
        return;
    }
  };
  // Early exits go through the same completion as a real attempt, so they are logged and reported
  // the same way.
  if (!paste_.isAccessibilityTrusted()) {
    completion(PasteService::ReplaceResult::unverifiable);
    return;
  }
  // A target the paste service already holds wins; the frontmost application is only the fallback.
  std::optional<PasteService::Target> target = paste_.target();
  if (!target) target = paste_.frontmostTarget();
  if (!target) {
    completion(PasteService::ReplaceResult::unverifiable);
    return;
  }
  paste_.activate(*target);
  QPointer<PasteService> paste(&paste_);
  const PasteService::Target t = *target;
  paste_.runWhenFrontmost(t.pid, PasteService::kFrontmostChecks,
                          [paste, t, insert, replacement, completion](bool inFront) {
                            if (!paste) return;
                            // The target never came to the front: nothing is touched or sent.
                            if (!inFront) {
                              completion(PasteService::ReplaceResult::unverifiable);
                              return;
                            }
                            // The fourth argument is false once the user has typed after the
                            // insertion, since text before the caret is then no longer known to be
                            // the inserted text.
                            paste->replaceTextBeforeCursor(t, insert.text, replacement, !insert.typedAfter, completion);
                          });
}

void LastInsertUndo::recordUndo(const LastInsert& insert, const std::string& replacement) {
  // Cleared first, so a second undo finds no insertion and fails instead of replacing the text
  // twice.
  session_.clearLastInsert();
  if (!session_.trialActive()) {
    HistoryEntry entry;
    entry.id = Uuid::random();
    entry.date = clock_.wallNow();
    entry.kind = HistoryEntry::Kind::undone;
    entry.app = session_.pendingAppName();
    entry.text = replacement;
    entry.original = insert.text;
    history_.add(std::move(entry));
  }
  if (session_.playSounds()) sounds_.play(SoundCue::inserted);
  // An undo started outside a spoken command has no processing session to end.
  if (session_.isProcessing()) session_.finish(true, {});
}

void LastInsertUndo::finishWithFailureSound(const std::string& message) {
  session_.setLastError(message);
  if (session_.playSounds()) sounds_.play(SoundCue::failure);
  if (session_.isProcessing()) session_.finish(false, message);
}

void LastInsertUndo::repasteLastTranscript() {
  const std::string transcript = session_.lastTranscript();
  if (transcript.empty()) return;
  paste_.saveTarget();
  paste_.paste(transcript);
}

}  // namespace koravo
