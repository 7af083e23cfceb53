// One recording attempt, from the press to its end, and a press that waits for an earlier capture to
// be torn down. Plain rules: the dictation controller uses them and nothing else changes the fields.
#pragma once

#include "KoravoCore/support/uuid.h"

#include <optional>

namespace koravo {

struct RecordingActivation {
  enum class Disposition { waiting, recording, cancelled, finished };

  Uuid id;
  // Capture and recognition run for this attempt.
  bool isPrepared = false;
  // The user has committed to recording (held past the threshold, or a toggle).
  bool isConfirmed = false;
  // How the attempt ended; never `waiting` or `recording`, which only disposition() gives.
  std::optional<Disposition> terminal;

  explicit RecordingActivation(Uuid id) : id(id) {}

  Disposition disposition() const {
    if (terminal) return *terminal;
    return isPrepared && isConfirmed ? Disposition::recording : Disposition::waiting;
  }
  void confirm() {
    if (!terminal) isConfirmed = true;
  }
  void setPrepared(bool value) {
    if (!terminal) isPrepared = value;
  }
  void markPrepared() { setPrepared(true); }
  void clearPrepared() { setPrepared(false); }
  // A prepared and confirmed attempt finishes; any other is cancelled.
  void finish() {
    if (!terminal) terminal = isPrepared && isConfirmed ? Disposition::finished : Disposition::cancelled;
  }
  // Always, also over an earlier finish.
  void cancel() { terminal = Disposition::cancelled; }
  bool isCancelled() const { return terminal == Disposition::cancelled; }

  bool operator==(const RecordingActivation&) const = default;
};

struct RecordingRestartIntent {
  bool requested = false;
  void request() { requested = true; }
  void clear() { requested = false; }
  // `flag` and whether a restart was requested; the request is cleared either way.
  bool consume(bool flag) {
    const bool result = flag && requested;
    requested = false;
    return result;
  }
};

}  // namespace koravo
