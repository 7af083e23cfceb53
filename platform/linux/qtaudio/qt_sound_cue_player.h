// Plays the cue sounds through Qt Multimedia. Every sound is loaded when the player is made, so a cue
// starts without delay on the hotkey path; a cue whose file is missing has no player and stays silent.
#pragma once

#include "platform/ports/sound_cue_player.h"

#include <QObject>
#include <QString>

#include <map>

class QSoundEffect;

namespace koravo {

class QtSoundCuePlayer final : public QObject, public SoundCuePlayer {
  Q_OBJECT
 public:
  // The compiled-in sounds.
  static constexpr const char* kBundledFolder = ":/sounds";

  // Looks for "<raw value>.wav" of each cue in `folder` (a resource folder or a plain one).
  explicit QtSoundCuePlayer(const QString& folder = QString::fromLatin1(kBundledFolder), QObject* parent = nullptr);
  ~QtSoundCuePlayer() override;

  void play(SoundCue cue) override;

  // The cue's prepared effect; none when its file was missing.
  QSoundEffect* effect(SoundCue cue) const;

 private:
  std::map<SoundCue, QSoundEffect*> effects_;
};

}  // namespace koravo
