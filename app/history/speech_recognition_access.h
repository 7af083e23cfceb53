// Who may use speech recognition: the dictation session or the history re-transcription, never both.
// One token at a time; only the token that is held frees the recognizer. Main thread only.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>

#include "KoravoCore/support/uuid.h"

#include <optional>

namespace koravo {

class SpeechRecognitionAccess : public QObject {
  Q_OBJECT

 public:
  enum class Owner { dictation, history };

  explicit SpeechRecognitionAccess(QObject* parent = nullptr) : QObject(parent) {}
  static SpeechRecognitionAccess& shared();

  // A new token when nobody holds the recognizer; none otherwise, and nothing changes.
  std::optional<Uuid> acquire(Owner owner);
  // Frees the recognizer when `token` is the one held; an earlier holder's token does nothing.
  void release(const Uuid& token);

  std::optional<Owner> owner() const { return owner_; }

 signals:
  void ownerChanged();

 private:
  std::optional<Owner> owner_;
  std::optional<Uuid> token_;
};

}  // namespace koravo
