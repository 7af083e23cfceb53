// Plays the saved audio of one history entry at a time on the desktop's default output, and tells the
// views which entry plays. A file that cannot be played is logged; the player then stays idle. Main
// thread only.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QBuffer>

#include "KoravoCore/support/uuid.h"

#include <memory>
#include <optional>

class QAudioSink;

namespace koravo {

class HistoryStore;

class HistoryPlayer : public QObject {
  Q_OBJECT
 public:
  explicit HistoryPlayer(QObject* parent = nullptr);
  ~HistoryPlayer() override;

  const std::optional<Uuid>& playingID() const { return playingID_; }

  // Plays the entry's audio file, or stops it when it is the one playing; another entry's playback
  // stops first.
  void toggle(const Uuid& id, const HistoryStore& store);
  void stop();

 signals:
  // After every stop and start, even when nothing changed.
  void playingIDChanged();

 private:
  void finished();

  std::optional<Uuid> playingID_;
  std::unique_ptr<QAudioSink> player_;
  std::unique_ptr<QBuffer> source_;
};

}  // namespace koravo
