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
#include <string>
#include <string_view>

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/speech/avalon_request.h"
#include "KoravoCore/support/clock.h"
#include "app/support/guarded_reply.h"

namespace koravo {

// The upload never got a whole HTTP answer (no connection, a reply cut short or not well framed, the 220
// seconds from its start passed, an abort). The user sees the description of its kind; the transport's
// own words are kept for the debug log.
class AvalonTransportError : public std::exception {
 public:
  using Kind = TransportFailure;

  AvalonTransportError(Kind kind, QNetworkReply::NetworkError error, std::string detail);
  Kind kind() const { return kind_; }
  QNetworkReply::NetworkError error() const { return error_; }
  const std::string& detail() const { return detail_; }
  std::string description(DisplayLanguage language = DisplayLanguage::Japanese) const;
  // The description in few words, for a line that must leave room for one more sentence.
  std::string shortDescription(DisplayLanguage language = DisplayLanguage::Japanese) const;
  const char* what() const noexcept override { return text_.c_str(); }  // the Japanese description

  // The kind as the debug log names it.
  static std::string_view name(Kind kind);

 private:
  Kind kind_;
  QNetworkReply::NetworkError error_;
  std::string detail_;
  std::string text_;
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
  // The upload's 220 seconds run on `scheduler`. Each upload that fails once sent writes one line to
  // `log` (the debug log when empty): its kind and the transport's own detail or the status.
  AvalonTranscription(QUrl endpoint, Scheduler& scheduler, LogSink log = {});

  // The service's base URL is a setting of the build (KORAVO_AVALON_BASE_URL); the path is fixed.
  static QUrl defaultEndpoint();

  // Fails with AvalonFailure or AvalonTransportError. Nothing is sent when the key or the audio is refused.
  // An aborted upload fails as `cancelled`, one past its 220 seconds as `timedOut`, one whose reply broke
  // off or broke its framing as `brokenOff`, one that got no connection as `unreachable`. A redirect is
  // not followed (it fails as `http` with its status), and a reply body past the cap fails as
  // `invalidResponse`.
  QCoro::Task<std::string> transcribe(QByteArray audio, std::string locale, QString apiKey,
                                      std::shared_ptr<AvalonUploadAbort> abort = nullptr) const;

 private:
  QUrl endpoint_;
  Scheduler& scheduler_;
  LogSink log_;
};

}  // namespace koravo
