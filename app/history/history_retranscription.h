// Transcribes the saved audio of one history entry again, with a language and recognizer the user
// picks, without changing the entry: the new text lives only in `result`. A run holds the history's
// token of the speech recognizer from start to end, so it never overlaps a dictation. Main thread only.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QCoroTask>
#include <QUrl>

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/speech/speech_provider.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace koravo {

class AvalonUploadAbort;
class HistoryStore;
class SecretStore;
class SpeechEngine;
class SpeechRecognitionAccess;

class HistoryRetranscription : public QObject {
  Q_OBJECT
 public:
  static constexpr Duration kOnDeviceTimeout = std::chrono::seconds(120);
  static constexpr const char* kAvalonAccount = "speech.avalon";

  // What a run uses besides the recognizer token.
  struct Services {
    SpeechEngine& engine;
    Scheduler& scheduler;
    SecretStore& secrets;
    QUrl avalonEndpoint;
  };

  HistoryRetranscription(Services services, SpeechRecognitionAccess& access, QObject* parent = nullptr);
  ~HistoryRetranscription() override;

  bool isRunning() const { return isRunning_; }
  const std::string& result() const { return result_; }
  const std::optional<std::string>& message() const { return message_; }
  // Whether an Avalon key is saved, so that a view does not ask for one that is there.
  bool hasAvalonKey() const;

  // Clears the result and the message unless a run is under way.
  void reset();
  // Returns at once; the run goes on in the event loop. Does nothing while a run is under way.
  void start(const HistoryEntry& entry, HistoryStore& store, std::string locale, SpeechProvider provider);
  // Cancels the running transcription (an upload is aborted on the wire); it then ends by itself.
  void cancel();

  // The text a failure shows inside "再書き起こしできませんでした（…）".
  static std::string describe(const std::exception_ptr& error);

 signals:
  // After any of isRunning, result and message changed.
  void changed();

 private:
  QCoro::Task<void> run(Uuid id, HistoryStore* store, std::filesystem::path file, std::string locale,
                        SpeechProvider provider, Uuid token, CancellationToken cancellation);
  QCoro::Task<std::string> transcribeWithAvalon(std::filesystem::path file, std::string locale,
                                                CancellationToken cancellation);

  Services services_;
  SpeechRecognitionAccess& access_;
  bool closing_ = false;
  bool isRunning_ = false;
  std::string result_;
  std::optional<std::string> message_;
  std::optional<CancellationToken> task_;
  std::shared_ptr<AvalonUploadAbort> avalonAbort_;
};

}  // namespace koravo
