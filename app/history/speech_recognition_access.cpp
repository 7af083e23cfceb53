/*
 * Lends out the speech recognizer as one random token at a time: acquire() sets token_ and owner_
 * together, release() clears both, and ownerChanged() follows each change.
 */
#include "app/history/speech_recognition_access.h"

namespace koravo {

SpeechRecognitionAccess& SpeechRecognitionAccess::shared() {
  static SpeechRecognitionAccess* access = new SpeechRecognitionAccess;
  return *access;
}

std::optional<Uuid> SpeechRecognitionAccess::acquire(Owner owner) {
  if (token_) return std::nullopt;
  token_ = Uuid::random();
  owner_ = owner;
  emit ownerChanged();
  return token_;
}

void SpeechRecognitionAccess::release(const Uuid& token) {
  if (!token_ || *token_ != token) return;
  token_.reset();
  owner_.reset();
  emit ownerChanged();
}

}  // namespace koravo
