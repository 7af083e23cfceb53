#pragma once
// Client of the Avalon transcription service: uploads one WAV recording as multipart form data with the
// user's key and returns the recognised text.

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>
#include <string>

#include "KoravoCore/speech/avalon_request.h"
#include "KoravoCore/support/clock.h"

namespace koravo {

// The upload never got a whole HTTP answer (no connection, a reply cut short or not well framed, the 220
// seconds from its start passed, an abort).
class AvalonTransportError : public std::runtime_error {
 public:
  AvalonTransportError(QNetworkReply::NetworkError error, const std::string& text)
      : std::runtime_error(text), error_(error) {}
  QNetworkReply::NetworkError error() const { return error_; }

 private:
  QNetworkReply::NetworkError error_;
};

// Cancels one upload on the wire: the request is aborted, not left running with its answer ignored.
// Main thread only; aborting before the upload starts keeps it from being sent at all.
class AvalonUploadAbort {
 public:
  void abort();
  bool isAborted() const { return aborted_; }

 private:
  friend class AvalonTranscription;
  bool aborted_ = false;
  QPointer<QNetworkReply> reply_;
};

class AvalonTranscription {
 public:
  // The upload's 220 seconds run on `scheduler`.
  AvalonTranscription(QUrl endpoint, Scheduler& scheduler);

  // The service's base URL is a setting of the build (KORAVO_AVALON_BASE_URL); the path is fixed.
  static QUrl defaultEndpoint();

  // Fails with AvalonFailure or AvalonTransportError. Nothing is sent when the key or the audio is refused.
  // An aborted upload fails with AvalonTransportError (OperationCanceledError), one past its 220 seconds
  // with TimeoutError, one whose reply broke off or broke its framing with that error. A redirect is not
  // followed (it fails as `http` with its status), and a reply body past the cap fails as `invalidResponse`.
  QCoro::Task<std::string> transcribe(QByteArray audio, std::string locale, QString apiKey,
                                      std::shared_ptr<AvalonUploadAbort> abort = nullptr) const;

 private:
  QUrl endpoint_;
  Scheduler& scheduler_;
};

}  // namespace koravo
