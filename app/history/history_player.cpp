/*
 * Plays one saved recording at a time through the default audio output. toggle() stops whatever is
 * playing, loads the WAV file into a memory buffer and starts a sink that reads from it; for the
 * recording already playing it only stops. The sink's state changes lead to finished(), which
 * queues a stop(). player_, source_ and playingID_ are set together after a successful start and
 * cleared together by stop().
 */
#include "app/history/history_player.h"

#include "KoravoCore/audio/wav_file.h"
#include "KoravoCore/history/history_store.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <cstring>

namespace koravo {

namespace {

Q_LOGGING_CATEGORY(historyLog, "com.brenwick.koravovoice.History")

QAudioFormat sinkFormat(const WavAudio& audio, bool asFloat) {
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(audio.format.sampleRate));
  format.setChannelCount(static_cast<int>(audio.format.channels));
  format.setSampleFormat(asFloat ? QAudioFormat::Float : QAudioFormat::Int16);
  return format;
}

// Float samples as 16-bit integers, for an output that takes no float.
QByteArray toInt16(const WavAudio& audio) {
  const std::size_t count = audio.bytes.size() / 4;
  QByteArray out(static_cast<qsizetype>(count * 2), Qt::Uninitialized);
  for (std::size_t i = 0; i < count; ++i) {
    float v = 0;
    std::memcpy(&v, audio.bytes.data() + i * 4, 4);
    // Clamping comes first because a value such as 1.5 would overflow 16 bits: it becomes 32767,
    // and 0.5 becomes 16383.
    const auto s = static_cast<std::int16_t>(std::clamp(v, -1.0F, 1.0F) * 32767.0F);
    std::memcpy(out.data() + i * 2, &s, 2);
  }
  return out;
}

}  // namespace

HistoryPlayer::HistoryPlayer(QObject* parent) : QObject(parent) {}

// Does not go through stop(), so no playingIDChanged is emitted during destruction.
HistoryPlayer::~HistoryPlayer() {
  if (player_) {
    player_->disconnect(this);
    player_->stop();
  }
}

void HistoryPlayer::toggle(const Uuid& id, const HistoryStore& store) {
  if (playingID_ && *playingID_ == id) {
    stop();
    return;
  }
  // Runs before anything can fail, so an unreadable file or a missing device leaves nothing
  // playing. A successful switch therefore emits playingIDChanged twice.
  stop();

  WavAudio audio;
  try {
    audio = readWavFile(store.audioPath(id));
  } catch (const AudioFileError& error) {
    qCCritical(historyLog, "failed to play: %s", error.what());
    return;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    qCCritical(historyLog, "failed to play: %s", "no audio output device");
    return;
  }
  const bool isFloat = audio.format.sampleFormat == SampleFormat::float32;
  QAudioFormat format = sinkFormat(audio, isFloat);
  QByteArray bytes(reinterpret_cast<const char*>(audio.bytes.data()), static_cast<qsizetype>(audio.bytes.size()));
  if (isFloat && !device.isFormatSupported(format)) {
    format = sinkFormat(audio, false);
    bytes = toInt16(audio);
  }

  auto source = std::make_unique<QBuffer>();
  // The data must be set before opening, since QBuffer ignores setData() while open.
  source->setData(bytes);
  source->open(QIODevice::ReadOnly);
  auto player = std::make_unique<QAudioSink>(device, format);
  connect(player.get(), &QAudioSink::stateChanged, this, [this, sink = player.get()](QAudio::State state) {
    // player_ is assigned only after start() succeeds, so state changes during the start are
    // ignored here.
    if (sink != player_.get()) return;
    // Idle: everything was played. Stopped with an error: the output failed.
    if (state == QAudio::IdleState || (state == QAudio::StoppedState && sink->error() != QAudio::NoError)) finished();
  });
  player->start(source.get());
  if (player->error() != QAudio::NoError) {
    qCCritical(historyLog, "failed to play: %s", "the audio output refused the stream");
    player->disconnect(this);
    return;
  }
  source_ = std::move(source);
  player_ = std::move(player);
  playingID_ = id;
  emit playingIDChanged();
}

void HistoryPlayer::stop() {
  if (player_) {
    // Disconnected first, so the state change caused by stopping is not taken for the end of
    // playback.
    player_->disconnect(this);
    player_->stop();
  }
  // The sink reads from the buffer, so it has to go before source_.
  player_.reset();
  source_.reset();
  playingID_.reset();
  emit playingIDChanged();
}

void HistoryPlayer::finished() {
  // As its own step after the output's notification returns, so the sink is not destroyed inside it.
  QMetaObject::invokeMethod(this, [this, sink = player_.get()] {
    // Another recording may have started while this step was queued; the comparison keeps an old
    // sink's end from stopping the new one.
    if (sink == player_.get()) stop();
  }, Qt::QueuedConnection);
}

}  // namespace koravo
