// From the release of the key to the delivered text: stopping capture and recognition, the Avalon
// upload, the order of consumers, and plain dictation's formatting, insertion, send key and history.
#include "app/dictation/dictation_controller.h"

#include "KoravoCore/formatting/english_fillers.h"
#include "KoravoCore/formatting/speech_language.h"
#include "KoravoCore/formatting/transcript_cleaner.h"
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/history/wav_data.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/settings/send_key.h"
#include "KoravoCore/speech/avalon_request.h"
#include "KoravoCore/stats/usage_stats.h"
#include "KoravoCore/text/utf8.h"
#include "app/audio/audio_recorder.h"
#include "app/dictation/key_stroke.h"
#include "app/dictation/upload_failure_text.h"
#include "app/history/shared_history_store.h"
#include "app/insertion/paste_service.h"
#include "app/shell/tandel_settings.h"
#include "app/speech/avalon_transcription.h"
#include "app/speech/one_shot_event.h"
#include "app/speech/transcription_service.h"
#include "app/support/sleep.h"

#include <QLoggingCategory>

#include <algorithm>

namespace koravo {

// Carries a recording from the key release to whoever takes its text. finishRecording stops
// capture, obtains the final text and offers it in a fixed order to the trial, voice launch, a
// waiting agent decision, undo and selection editing; what nobody takes goes to
// deliverPlainDictation, which pastes it through pasteAndWait and records it. The controller can
// be destroyed or a newer input can begin during a wait, so self and inputGeneration_ are checked
// again before the work continues. A path that ends here calls finishSession, while launch, undo
// and edit end the session on their own side.
Q_DECLARE_LOGGING_CATEGORY(dictationLog)

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAvalonAccount = "speech.avalon";

// duration_cast cuts off fractions of a millisecond, so parts may add up to slightly less than the
// total: three steps of 1.9 ms give 1 + 1 + 1, their sum of 5.7 ms gives 5.
std::int64_t millisecondsBetween(WallTime from, WallTime to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The span only borrows the bytes: the vector must outlive it and must not be resized meanwhile.
std::span<const std::uint8_t> bytesOf(const std::vector<std::byte>& samples) {
  return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size()};
}

// The paste service's later report of an accepted delivery, awaited on the main thread.
struct DeliveryWait {
  // Held by shared pointer in both the waiting coroutine and the paste callback, so a report that
  // comes after the coroutine is gone still writes to live memory. The values must be stored
  // before done is set.
  explicit DeliveryWait(QObject* context) : done(context) {}
  OneShotEvent done;
  PasteResult result = PasteResult::ok;
  std::string inserted;
};

// The history's word on a recording's audio file, awaited on the main thread.
struct AudioWriteWait {
  explicit AudioWriteWait(QObject* context) : done(context) {}
  OneShotEvent done;
  // Stays false until the history reports otherwise, so a recording is not announced as kept
  // without its word.
  bool kept = false;
};

}  // namespace

// Each handle is taken out of its member before it is aborted, so a call made from within the
// abort finds nothing left to do.
void DictationController::cancelAvalonTask() {
  if (auto abort = std::exchange(avalonTask_, nullptr)) abort->abort();
  // The language-model call of the same dictation ends with it, on the wire too.
  if (auto formatting = std::exchange(formattingTask_, std::nullopt)) formatting->cancel();
}

InstantFormatter::OrdinaryWordCheck DictationController::wordCheck(bool english) const {
  return english ? services_.spellCheckWord : nullptr;
}

// Overwrites the id, date and app of the entry; the caller supplies the rest. With "keep audio"
// off the entry is still recorded, only with an empty span in place of the samples.
void DictationController::recordEntry(HistoryEntry entry, const std::vector<std::byte>& samples,
                                      std::function<void(bool)> audioKept) {
  entry.id = Uuid::random();
  entry.date = platform_.scheduler().wallNow();
  entry.app = pendingAppName_;
  const bool keepAudio = services_.settings.keepHistoryAudio();
  services_.history.record(std::move(entry), keepAudio ? bytesOf(samples) : std::span<const std::uint8_t>(),
                           std::move(audioKept));
}

// Either text may be empty. A failed upload passes both empty, since nothing was recognized; a
// failed insertion passes what was heard.
void DictationController::recordFailure(std::string heard, std::string text, std::string note,
                                        HistoryEntry::Stage stage, const std::vector<std::byte>& samples,
                                        std::function<void(bool)> audioKept) {
  HistoryEntry entry;
  entry.kind = HistoryEntry::Kind::failed;
  entry.heard = std::move(heard);
  entry.text = std::move(text);
  entry.note = std::move(note);
  entry.stage = stage;
  recordEntry(std::move(entry), samples, std::move(audioKept));
}

// The arguments are taken by value because the coroutine may outlive the caller's variables. The
// 16000 given to the WAV header must match the rate of the recording, or the speech plays at the
// wrong speed.
QCoro::Task<std::string> DictationController::transcribeWithAvalon(std::vector<std::byte> samples, std::string locale,
                                                                   std::string key,
                                                                   std::shared_ptr<AvalonUploadAbort> abort) {
  const std::vector<std::uint8_t> wav = wavData(bytesOf(samples), 16000);
  samples.clear();
  AvalonTranscription client(services_.avalonEndpoint, platform_.scheduler(), services_.log);
  QByteArray audio(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()));
  auto upload = client.transcribe(std::move(audio), std::move(locale), QString::fromStdString(key), std::move(abort));
  // Awaited here rather than handed back as a task, because the client is a local that must live
  // until the upload ends.
  co_return co_await upload;
}

// Does nothing unless a recording with a recognizer is running. The state leaves recording before
// the first wait, so a second call during that wait returns at once.
QCoro::Task<void> DictationController::finishRecording() {
  // A. Stopping.
  if (state_ != State::recording || !transcriber_) co_return;
  QPointer<DictationController> self(this);
  // The generation and the trial are copied now because the members may change during the waits;
  // the copies tell whether this recording is still the current one.
  const Uuid startGeneration = inputGeneration_;
  const std::optional<TrialTarget> trial = activeTrial;
  setState(State::processing);
  const WallTime released = platform_.scheduler().wallNow();
  restoreVolume();

  const std::optional<Uuid> captureID = std::exchange(captureID_, std::nullopt);
  auto stopped = stopRecorder(captureID);
  const std::vector<std::byte> samples = co_await stopped;
  if (!self) co_return;
  setObservable(audioLevel_, 0.0F);
  // The local pointer keeps the recognition alive through finish() and the search query later on.
  // It may be null if transcriber_ was cleared while the recorder stopped.
  std::shared_ptr<Recognition> recognition = transcriber_;
  std::string finalText;
  if (recognition) {
    auto finished = recognition->service->finish();
    finalText = co_await finished;
  }
  if (!self) co_return;
  // Reset only if it is still this recording's recognizer, so one put there during the wait is
  // left alone.
  if (transcriber_ == recognition) transcriber_.reset();
  if (inputGeneration_ != startGeneration || trialWasCancelled) {
    finishSession(HUDOutcome::of(HUDOutcome::Kind::cancelled));
    co_return;
  }

  // B. Final text.
  if (captureProvider_ == SpeechProvider::avalon && heardVoice_ && !samples.empty()) {
    const std::string key = services_.secrets.read(kAvalonAccount).value_or("");
    auto abort = std::make_shared<AvalonUploadAbort>();
    // Stored before the upload starts, so that cancelAvalonTask can abort it while it is awaited.
    avalonTask_ = abort;
    std::optional<std::string> failure;
    std::string brief;  // the failure in few words, for the capsule
    // The handlers only turn the error into text. C++ allows no co_await inside a catch block, and
    // the failure path has to wait for the history.
    try {
      auto upload = transcribeWithAvalon(samples, captureLocale_, key, abort);
      finalText = co_await upload;
    } catch (const AvalonFailure& error) {
      failure = error.description(DisplayLanguage::System);
      brief = error.shortDescription(DisplayLanguage::System);
    } catch (const AvalonTransportError& error) {
      failure = error.description(DisplayLanguage::System);
      brief = error.shortDescription(DisplayLanguage::System);
    } catch (const std::exception& error) {
      failure = unexpectedErrorText(error, "[DC] Avalon");
      brief = *failure;
    }
    if (!self) co_return;
    // A newer upload may have stored its own handle in the meantime, and that one must stay.
    if (avalonTask_ == abort) avalonTask_.reset();
    if (failure) {
      // F. The upload failed (or was aborted by Esc or a newer input).
      if (inputGeneration_ != startGeneration || trialWasCancelled) {
        finishSession(HUDOutcome::of(HUDOutcome::Kind::cancelled));
        co_return;
      }
      // The history keeps the plain reason; the capsule and the tray say where the recording went, when
      // the history really holds it (not in the trial, nor without "keep audio").
      HUDOutcome outcome = HUDOutcome::failed(*failure);
      if (!activeTrial) {
        // Said only once the audio file is known written.
        auto written = std::make_shared<AudioWriteWait>(this);
        recordFailure("", "", *failure, HistoryEntry::Stage::recognition, samples, [written](bool kept) {
          written->kept = kept;
          written->done.set();
        });
        co_await written->done.wait();
        if (!self) co_return;
        // Waiting for the audio file gives a newer input time to begin, so the generation is
        // compared once more.
        if (inputGeneration_ != startGeneration) {
          finishSession(HUDOutcome::of(HUDOutcome::Kind::cancelled));
          co_return;
        }
        if (written->kept) outcome = HUDOutcome::failed(withRecordingKept(*failure), withRecordingKept(brief));
      }
      // Copied before outcome is moved into finishSession below.
      uploadFailure_ = outcome.message;
      setObservable(lastError_, uploadFailure_);
      if (services_.settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
      finishSession(std::move(outcome));
      co_return;
    }
  }
  // The time from release to this point covers stopping the recorder, the recognizer's finish and
  // the upload, if there was one.
  const WallTime recognized = platform_.scheduler().wallNow();
  if (inputGeneration_ != startGeneration) {
    finishSession(HUDOutcome::of(HUDOutcome::Kind::cancelled));
    co_return;
  }
  // A cancelled trial ends without an outcome for the HUD.
  if (trial && trialWasCancelled) {
    finishSession(std::nullopt);
    co_return;
  }

  // C. Empty result.
  const std::string trimmed = text::trimmed(finalText);
  if (trimmed.empty()) {
    qCInfo(dictationLog, "nothing recognized");
    const std::string message = localized(heardVoice_ ? "聞き取れませんでした" : "マイクに声が届いていません");
    setObservable(lastError_, std::optional(message));
    // The samples are 4 bytes each at 16000 a second, so 0.25 turns bytes into samples: 64000
    // bytes are 16000 samples, or 1 second.
    const double seconds = static_cast<double>(samples.size()) * 0.25 / 16000.0;
    // The short empty attempt is tested first and wins even when a voice was heard. Only then does
    // heardVoice_ decide between recognition and the microphone.
    const HistoryEntry::Stage stage = UsageStats::isEmptyShortAttempt(finalText, seconds) ? HistoryEntry::Stage::blank
                                      : heardVoice_ ? HistoryEntry::Stage::recognition
                                                    : HistoryEntry::Stage::microphone;
    if (!activeTrial) recordFailure("", "", message, stage, samples);
    finishSession(HUDOutcome::failed(message));
    co_return;
  }

  // D. The first consumer that applies takes the text.
  const SpeechLanguage language = speechLanguageForLocale(services_.settings.localeIdentifier());
  const bool english = language == SpeechLanguage::english;
  // Used only to match commands: a decision, an undo or an edit instruction. Editing and delivery
  // receive trimmed, with the fillers still in it.
  const std::string cleaned = english ? EnglishFillers::remove(trimmed) : TranscriptCleaner::removeFillers(trimmed);

  // The third argument is false here, so a spoken send command is not asked for in a trial. The
  // ids are compared because another trial may have replaced this one during the waits, and its
  // receiver must not get this text. Nothing is pasted or recorded.
  if (trial) {
    const std::string formatted =
        InstantFormatter::format(trimmed, services_.settings.vocabularyTerms(), false, language, wordCheck(english)).text;
    if (!trialWasCancelled && activeTrial && activeTrial->id == trial->id && activeTrial->receive) {
      activeTrial->receive(formatted);
    }
    finishSession(std::nullopt);
    co_return;
  }

  // The link match comes last because it may reload the list; the cheaper tests spare most
  // dictations that work.
  if (launchMode_ == VoiceLaunchMode::dictation && hudMode_ != HUDMode::agent && browserAutoLinks_ &&
      matchesSavedLinkExactly(trimmed)) {
    launchMode_ = VoiceLaunchMode::links;
    setObservable(hudMode_, HUDMode::links);
  }

  // Outside dictation mode the launch takes the text whatever comes of it, so there is no way back
  // to plain dictation. The road's host ends the session.
  if (launchMode_ != VoiceLaunchMode::dictation) {
    auto launched = runVoiceLaunch(searchText(trimmed, recognition.get()), samples, startGeneration);
    co_await launched;
    co_return;
  }

  if (agent) {
    agent->setLanguage(language);
    // A waiting decision that does not recognize the words leaves them to the consumers below.
    if (agent->isDecisionWaiting() && agent->handleVoicedDecision(cleaned)) {
      finishSession(std::nullopt);
      co_return;
    }
  }

  if (const std::optional<UndoCommand> command = matchUndoCommand(cleaned)) {
    // With text selected, undo words count only if the selection equals the last insert. With
    // "abc" inserted last, a selected "abc" is undone, while a selected "xyz" goes to
    // editSelection with the words as its instruction. Without selected text the undo is tried at
    // once.
    const bool overLastInsert = pendingSelection_.kind == ScreenContextReader::Selection::Kind::text && lastInsert_ &&
                                pendingSelection_.text == lastInsert_->text;
    if (overLastInsert || pendingSelection_.kind != ScreenContextReader::Selection::Kind::text) {
      auto undone = runUndoCommand(*command, lastInsert_);
      const bool taken = co_await undone;
      // An undo that was not taken lets the words fall through to editing or delivery.
      if (!self || taken) co_return;
    }
  }

  if (pendingSelection_.kind == ScreenContextReader::Selection::Kind::text) {
    // An edit that was not taken falls through to plain delivery, which types the words.
    auto edited = editSelection(pendingSelection_.text, trimmed, released, samples);
    const bool taken = co_await edited;
    if (!self || taken) co_return;
  } else if (pendingSelection_.unreadable() && isEditInstruction(cleaned, english)) {
    // A browser whose fields lie about their caret came onto the bus after it started: a restart mends it.
    const bool restart =
        paste_ && (paste_->targetIsBrowserOffBus() ||
                   (pendingSelection_.kind == ScreenContextReader::Selection::Kind::untrusted && paste_->targetIsBrowser()));
    const std::string reason = restart ? kBrowserRestartMessage : "選択範囲を読めません";
    setObservable(lastError_, std::optional(localized(restart ? kBrowserRestartMessage
                                                             : "この入力欄では選択範囲を読めないため、書き換えませんでした")));
    log("[DC] 選択範囲を読めない入力欄で編集の指示を受けた。貼らずに止めた「" + redact(trimmed) + "」");
    if (services_.settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
    if (!activeTrial) recordFailure(trimmed, "", reason, HistoryEntry::Stage::insertion, samples);
    finishSession(HUDOutcome::failed(reason));
    co_return;
  }

  auto delivered = deliverPlainDictation(trimmed, samples, released, recognized);
  co_await delivered;
}

// paste() answers at once whether it accepts the text, and its callback reports the delivery
// later. A refusal returns without waiting, since the report belongs to accepted deliveries and
// the wait might never end.
QCoro::Task<DictationController::Delivery> DictationController::pasteAndWait(std::string text) {
  auto wait = std::make_shared<DeliveryWait>(this);
  QPointer<PasteService> paste(paste_.get());
  const PasteResult accepted = paste_->paste(text, [wait, paste, text](PasteResult result) {
    // The text that really went in can differ from the one asked for, for instance by a leading
    // space, so the service's record is preferred. The QPointer guards against a report that comes
    // after the service is gone.
    wait->result = result;
    const bool in = result == PasteResult::ok && paste && paste->lastInsertion();
    wait->inserted = in ? paste->lastInsertion()->text : text;
    wait->done.set();
  });
  if (accepted != PasteResult::ok) co_return Delivery{accepted, text};
  auto done = wait->done.wait();
  co_await done;
  co_return Delivery{wait->result, wait->inserted};
}

QCoro::Task<void> DictationController::deliverPlainDictation(std::string trimmed, std::vector<std::byte> samples,
                                                             WallTime released, WallTime recognized) {
  QPointer<DictationController> self(this);
  TandelSettings& settings = services_.settings;
  const SpeechLanguage language = speechLanguageForLocale(settings.localeIdentifier());
  const bool english = language == SpeechLanguage::english;
  // Unlike in a trial, the setting decides here whether a spoken send command is honoured; the
  // answer comes back in sendRequested.
  const InstantFormatter::Result rules = InstantFormatter::format(
      trimmed, settings.vocabularyTerms(), settings.sendOnVoiceCommand(), language, wordCheck(english));

  // Cleared so that a note from an earlier dictation cannot end up in this one's history entry.
  formatNote_.reset();
  const bool formattedMode = settings.mode() == TranscriptionMode::formatted;
  std::string finalText = rules.text;
  if (formattedMode) {
    const Uuid generation = inputGeneration_;
    auto formatting = formatTranscript(rules.text);
    finalText = co_await formatting;
    if (!self) co_return;
    if (inputGeneration_ != generation) {
      // Discarded or stopped while the model was asked: nothing is typed.
      finishSession(HUDOutcome::of(HUDOutcome::Kind::cancelled));
      co_return;
    }
  }
  const WallTime formatted = platform_.scheduler().wallNow();
  // Set before pasting, so the transcript is available even if the insertion fails.
  setObservable(lastTranscript_, finalText);

  auto pasting = pasteAndWait(finalText);
  const Delivery delivery = co_await pasting;
  const PasteResult result = delivery.result;
  if (!self) co_return;
  if (const std::optional<std::string> message = pasteFailureMessage(result)) {
    // Refused or never delivered: nothing counts as inserted, and the text stays in the history.
    setObservable(lastError_, message);
    log("[DC] 入れられなかった: " + *message);
    if (!activeTrial) {
      HistoryEntry entry;
      entry.kind = HistoryEntry::Kind::failed;
      entry.heard = trimmed;
      entry.text = finalText;
      entry.note = *message;
      entry.stage = HistoryEntry::Stage::insertion;
      recordEntry(std::move(entry), samples);
    }
    if (result == PasteResult::accessibilityDenied) promptForAccessibilityTrust();
    if (settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
    finishSession(HUDOutcome::failed(*message));
    co_return;
  }

  // Example: released at 0, recognized at 400, formatted at 650 and inserted at 700 ms gives 400,
  // 250, 50 and a total of 700. An undo or edit that was tried but not taken counts towards
  // formatting.
  const WallTime inserted = platform_.scheduler().wallNow();
  const std::int64_t recognizeMs = millisecondsBetween(released, recognized);
  const std::int64_t formatMs = millisecondsBetween(recognized, formatted);
  const std::int64_t insertMs = millisecondsBetween(formatted, inserted);
  const std::int64_t totalMs = millisecondsBetween(released, inserted);
  log("[DC] 離してから挿入まで " + std::to_string(totalMs) + "ms（認識 " + std::to_string(recognizeMs) + "ms / 整形 " +
      std::to_string(formatMs) + "ms / 挿入 " + std::to_string(insertMs) + "ms / " +
      (formattedMode ? "Formatted" : "Fast") + "）");

  // Starts as the wish to send and turns false if the key is not posted, so the undo record,
  // history, sound and HUD below tell what happened.
  bool sent = rules.sendRequested || settings.pressSendKeyAfterInsert();
  if (sent) {
    auto sleep = sleepFor(platform_.scheduler(), kSendKeyDelay, CancellationToken());
    co_await sleep;
    if (!self) co_return;
    // Keys go to whatever has the focus, so the send key waits for the target to be in front.
    const std::optional<PasteService::Target>& target = paste_->target();
    const std::optional<FrontApp> front = platform_.frontApp().frontmost();
    // A missing target or front app counts as not in front, so no key is pressed on a guess.
    const bool inFront = target && front && front->pid == target->pid;
    const std::uint64_t flags = settings.sendKey() == SendKey::commandReturn ? event_flags::command : 0;
    if (!inFront) {
      log("[DC] 送信キーを押さなかった: 入力先が前面にない");
      sent = false;
    } else if (postKeyStroke(keycode::returnKey, flags, platform_.keyPoster()) != KeyPostResult::posted) {
      sent = false;
    }
  }

  // Undo takes back the space that went in before the text; a revert to the transcript keeps it.
  const std::string leadingSpace = delivery.inserted.size() > finalText.size()
                                       ? delivery.inserted.substr(0, delivery.inserted.size() - finalText.size())
                                       : std::string();
  // Example: for the final text "hello" the field received " hello", 6 bytes against 5, so
  // leadingSpace is the first byte. If the rule text was "helo", a revert puts back " helo". When
  // formatting changed nothing there is no rule text to revert to.
  lastInsert_ = LastInsert{delivery.inserted,
                           "",
                           rules.text != finalText ? std::optional(leadingSpace + rules.text) : std::nullopt,
                           platform_.scheduler().wallNow(),
                           false,
                           sent};

  std::vector<std::string> notes;
  if (sent) notes.emplace_back("送信した");
  if (formatNote_) notes.push_back(*formatNote_);
  std::optional<std::string> note;
  // Joins the parts with "・"; with no parts the note stays empty rather than becoming an empty
  // string.
  for (const std::string& part : notes) note = note ? *note + "・" + part : part;

  // finishRecording sends no trial recording here, so this concerns a trial that became active
  // during the waits.
  if (!activeTrial) {
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::dictation;
    entry.heard = trimmed;
    entry.text = finalText;
    entry.note = note;
    entry.timing = HistoryEntry::Timing{recognizeMs, formatMs, insertMs, totalMs};
    recordEntry(std::move(entry), samples);
  }
  if (settings.playSounds()) platform_.soundCues().play(sent ? SoundCue::sent : SoundCue::inserted);
  // Comes after the undo record and the history entry, so both are in place when the session ends.
  finishSession(HUDOutcome::of(sent ? HUDOutcome::Kind::sent : HUDOutcome::Kind::inserted));
  qCInfo(dictationLog, "dictation completed (%ld chars)", static_cast<long>(text::graphemeCount(finalText)));
}

}  // namespace koravo
