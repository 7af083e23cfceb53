/*
 * Runs speech recognition again over an entry's saved audio and leaves either a text in result_ or
 * a notice in message_. start() takes the recognizer token and looks up the audio path before
 * anything is marked as running; run() then continues as a coroutine, through the on-device
 * service or an Avalon upload. Success, failure and cancellation all meet at the end of run(),
 * which gives the token back before it touches this object's state. cancel() only signals, through
 * task_ and avalonAbort_; the run itself clears isRunning_ and announces the outcome.
 */
#include "app/history/history_retranscription.h"

#include "KoravoCore/audio/wav_file.h"
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/speech/avalon_request.h"
#include "KoravoCore/support/regular_file.h"
#include "app/history/file_transcription_service.h"
#include "app/history/speech_recognition_access.h"
#include "app/speech/avalon_transcription.h"
#include "app/speech/transcription_service.h"

#include <QPointer>


namespace koravo {

namespace {

// Looked up at each call, so the text follows the display language in use at that moment.
std::string busyText() { return localized("録音または音声処理が終わってから再書き起こししてください"); }

}  // namespace

HistoryRetranscription::HistoryRetranscription(Services services, SpeechRecognitionAccess& access, QObject* parent)
    : QObject(parent), services_(std::move(services)), access_(access) {}

HistoryRetranscription::~HistoryRetranscription() {
  // The run notices its owner is gone at its next step and gives the recognizer back; an aborted upload
  // may resume it before this object is gone, so it must not publish anything then.
  closing_ = true;
  cancel();
}

// Nothing is cached here: each call asks the secret store.
bool HistoryRetranscription::hasAvalonKey() const { return services_.secrets.read(kAvalonAccount).has_value(); }

void HistoryRetranscription::reset() {
  if (isRunning_) return;
  result_.clear();
  message_.reset();
  emit changed();
}

void HistoryRetranscription::start(const HistoryEntry& entry, HistoryStore& store, std::string locale,
                                   SpeechProvider provider) {
  if (isRunning_) return;
  // Clears the last outcome first, so a refused start shows its message without an older text
  // beside it.
  reset();
  const std::optional<Uuid> token = access_.acquire(SpeechRecognitionAccess::Owner::history);
  if (!token) {
    message_ = busyText();
    emit changed();
    return;
  }
  std::filesystem::path file;
  try {
    // The token is already held here, so the failure path has to release it before returning, or
    // neither dictation nor a later run could acquire the recognizer.
    file = store.audioURL(entry.id, services_.scheduler.wallNow());
  } catch (const HistoryStore::AudioUnavailable& unavailable) {
    message_ = unavailable.description(currentDisplayLanguage());
    access_.release(*token);
    emit changed();
    return;
  }
  // Set before run() is called: a QCoro task starts at once and may even finish inside the call,
  // and its end resets isRunning_ and task_. Dropping the returned task does not stop the
  // coroutine.
  isRunning_ = true;
  CancellationToken cancellation;
  task_ = cancellation;
  emit changed();
  run(entry.id, &store, std::move(file), std::move(locale), provider, *token, cancellation);
}

// Without a run both members are empty and nothing happens. The abort handle is moved out of the
// member first, because aborting may resume run(), which resets avalonAbort_ itself.
void HistoryRetranscription::cancel() {
  if (task_) task_->cancel();
  // Aborting finishes the reply at once, so it runs here, outside the token's lock.
  if (auto abort = std::exchange(avalonAbort_, nullptr)) abort->abort();
}

QCoro::Task<void> HistoryRetranscription::run(Uuid id, HistoryStore* store, std::filesystem::path file,
                                              std::string locale, SpeechProvider provider, Uuid token,
                                              CancellationToken cancellation) {
  // This object or the access object may be destroyed while the coroutine is suspended; these
  // pointers then turn null. The parameters are taken by value because they must outlive the call
  // to start().
  QPointer<HistoryRetranscription> self(this);
  QPointer<SpeechRecognitionAccess> access(&access_);
  std::exception_ptr failure;
  std::string text;
  try {
    if (provider == SpeechProvider::avalon) {
      auto transcribed = transcribeWithAvalon(file, locale, cancellation);
      text = co_await transcribed;
      // An empty answer is reported as "no speech", except after a cancel, which gets its own
      // message below.
      if (text.empty() && !cancellation.isCancelled()) {
        throw FileTranscriptionFailure(FileTranscriptionFailure::Code::noSpeech);
      }
    } else {
      FileTranscriptionService service(services_.engine, services_.scheduler, kOnDeviceTimeout);
      auto transcribed = service.transcribe(file, locale, cancellation);
      text = co_await transcribed;
    }
    // A cancel that arrives just as the text does still discards the text. The check of self must
    // come before services_ is read again below.
    if (cancellation.isCancelled() || !self) throw CancellationError();
    // The entry may have been deleted or its audio expired while the run was under way.
    store->audioURL(id, services_.scheduler.wallNow());
  } catch (...) {
    failure = std::current_exception();
  }

  // Released before the check for a living owner, so the recognizer comes free even when this
  // object is gone, and before changed(), so a listener can start a new run at once.
  if (access) access->release(token);
  // The order matters: closing_ is a member and may only be read while self is alive. It covers
  // the time inside the destructor, when self is not null yet.
  if (!self || closing_) co_return;
  avalonAbort_.reset();
  if (!failure) {
    // Tested before the kind of failure, so whatever error an aborted upload raises is shown as a
    // cancellation.
    result_ = std::move(text);
  } else if (cancellation.isCancelled()) {
    message_ = localized("再書き起こしを取り消しました");
  } else {
    message_ = localized("再書き起こしできませんでした（") + describe(failure) + localized("）");
  }
  isRunning_ = false;
  if (task_ && *task_ == cancellation) task_.reset();
  emit changed();
}

QCoro::Task<std::string> HistoryRetranscription::transcribeWithAvalon(std::filesystem::path file, std::string locale,
                                                                      CancellationToken cancellation) {
  const std::string key = services_.secrets.read(kAvalonAccount).value_or(std::string());
  const FileContents content = readRegularFile(file, avalon::kMaxAudioBytes);
  // Tested ahead of the general read error so that an oversized recording gets its own message;
  // nothing has been sent at this point.
  if (content.error == FileReadError::tooLarge) throw AvalonFailure(AvalonFailure::Code::tooLarge);
  if (!content.ok()) throw AudioFileError(content.reason() + ": " + file.filename().string());
  QByteArray bytes(content.bytes.data(), static_cast<qsizetype>(content.bytes.size()));

  // A cancel aborts the upload on the wire rather than leaving it running with its answer ignored.
  auto abort = std::make_shared<AvalonUploadAbort>();
  // A cancel that came before avalonAbort_ was set found no handle to abort, so the token is
  // checked here and the client gets a handle that is already aborted.
  if (cancellation.isCancelled()) abort->abort();
  avalonAbort_ = abort;
  AvalonTranscription client(services_.avalonEndpoint, services_.scheduler);
  auto upload = client.transcribe(std::move(bytes), std::move(locale), QString::fromStdString(key), abort);
  // Awaited here rather than returned as a task, because client lives in this coroutine's frame
  // and must last until the upload ends.
  co_return co_await upload;
}

// Rethrows the stored exception to pick the text by its type. The specific types stand before
// std::exception, which would otherwise catch filesystem_error too. Where the detail is of no use
// to the user, it goes to the debug log and a general text is returned.
std::string HistoryRetranscription::describe(const std::exception_ptr& error) {
  const DisplayLanguage language = currentDisplayLanguage();
  try {
    std::rethrow_exception(error);
  } catch (const FileTranscriptionFailure& failure) {
    return failure.description(language);
  } catch (const HistoryStore::AudioUnavailable& unavailable) {
    return unavailable.description(language);
  } catch (const AvalonFailure& failure) {
    return failure.description(language);
  } catch (const AvalonTransportError& failure) {
    return failure.description(language);  // its detail is logged by the client
  } catch (const TranscriptionError& failure) {
    return failure.description(language);
  } catch (const AudioFileError& failure) {
    debugLog(std::string("[History] 再書き起こしの音声を読めない: ") + failure.what());
    return AudioFileError::description(language);
  } catch (const std::filesystem::filesystem_error& failure) {
    debugLog(std::string("[History] 再書き起こしの音声を読めない: ") + failure.what());
    return AudioFileError::description(language);
  } catch (const SpeechEngineError& failure) {
    debugLog(std::string("[History] 再書き起こしで音声認識が失敗: ") + failure.what());
    return SpeechEngineError::description(language);
  } catch (const std::exception& failure) {
    return unexpectedErrorText(failure, "[History] 再書き起こし", language);
  } catch (...) {
    return localized("予期しないエラーが起きました", language);
  }
}

}  // namespace koravo
