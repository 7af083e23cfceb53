// Taking back the last text a dictation put into a field, either by removing it or by putting the
// unformatted transcript in its place, and pasting the last delivered text again. The dictation
// controller keeps the last insertion, the last transcript and the last error and lends them through
// the session hooks; its undo and re-paste (the spoken undo command and the menu items) come here.
// Main thread only.
#pragma once

#include "KoravoCore/history/history_store.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/clock.h"
#include "app/insertion/paste_service.h"
#include "platform/ports/sound_cue_player.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class LastInsertUndo : public QObject {
  Q_OBJECT
 public:
  struct LastInsert {
    std::string text;      // what was put into the field; looked for right before the caret
    std::string undoText;  // what a plain undo puts back (empty after a plain dictation)
    std::optional<std::string> unformatted;  // the rule-cleaned transcript, when it differs from `text`
    WallTime date;         // when the insertion finished
    bool typedAfter = false;  // the user typed since: no blind Backspace-and-retype
    bool sent = false;        // the send key followed: cannot be undone
    bool operator==(const LastInsert&) const = default;
  };

  // What the controller's session offers this component.
  struct Session {
    std::function<std::optional<LastInsert>()> lastInsert;
    std::function<void()> clearLastInsert;
    std::function<std::string()> lastTranscript;
    std::function<void(const std::string&)> setLastError;
    // The controller is processing a spoken command (so the undo ends that session).
    std::function<bool()> isProcessing;
    // Ends the processing session: undone, or failed with the message.
    std::function<void(bool undone, const std::string& failureMessage)> finish;
    std::function<bool()> trialActive;
    std::function<std::optional<std::string>()> pendingAppName;
    std::function<bool()> playSounds;
  };

  static constexpr Duration kUndoWindow = std::chrono::seconds(120);

  // `history` gets the undone entries; `debugLog` the "[DC]" lines (the shared debug log by default).
  LastInsertUndo(PasteService& paste, SoundCuePlayer& sounds, HistoryStore& history, const Clock& clock,
                 Session session, LogSink debugLog = {}, QObject* parent = nullptr);

  // Returns at once; the outcome arrives through the replacement's completion.
  void undoLastInsert(bool revertToUnformatted);
  void recordUndo(const LastInsert& insert, const std::string& replacement);
  void finishWithFailureSound(const std::string& message);
  // Pastes the last delivered text into the application in front now; nothing when there is none.
  void repasteLastTranscript();

 private:
  void debug(const std::string& line, std::source_location where = std::source_location::current());

  PasteService& paste_;
  SoundCuePlayer& sounds_;
  HistoryStore& history_;
  const Clock& clock_;
  Session session_;
  LogSink debugLog_;
};

}  // namespace koravo
