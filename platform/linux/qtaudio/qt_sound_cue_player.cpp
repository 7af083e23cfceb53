/*
 * Builds one QSoundEffect for each cue whose file exists, and play() looks the cue up and restarts
 * its effect.
 */
#include "platform/linux/qtaudio/qt_sound_cue_player.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace koravo {

namespace {

// Turns a Qt resource path into its URL form, so ":/sounds/a.wav" becomes "qrc:/sounds/a.wav";
// other paths are made absolute first.
QUrl urlOf(const QString& path) {
  if (path.startsWith(QLatin1Char(':'))) return QUrl(QStringLiteral("qrc") + path);
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QtSoundCuePlayer::QtSoundCuePlayer(const QString& folder, QObject* parent) : QObject(parent) {
  for (SoundCue cue : kAllSoundCues) {
    const auto raw = soundCueRawValue(cue);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(raw.data(), static_cast<int>(raw.size())) +
                         QStringLiteral(".wav");
    if (!QFileInfo(path).isFile()) continue;
    // The player is the effect's QObject parent and deletes it, so the map holds plain pointers
    // and the destructor has nothing to do.
    auto* effect = new QSoundEffect(this);
    effect->setSource(urlOf(path));
    effect->setVolume(0.5F);
    effects_.emplace(cue, effect);
  }
}

QtSoundCuePlayer::~QtSoundCuePlayer() = default;

void QtSoundCuePlayer::play(SoundCue cue) {
  auto* sound = effect(cue);
  if (sound == nullptr) return;
  // From the beginning: a cue that is still sounding restarts instead of overlapping itself.
  sound->stop();
  sound->play();
}

QSoundEffect* QtSoundCuePlayer::effect(SoundCue cue) const {
  const auto it = effects_.find(cue);
  return it == effects_.end() ? nullptr : it->second;
}

}  // namespace koravo
