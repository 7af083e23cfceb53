/*
 * Plays a speech engine whose sessions are driven by the test. The engine makes each session as a
 * shared object, remembers the latest, and gives the service a thin handle to it, so the test can
 * still inspect a session whose handle is gone. A session stores the handlers given to start();
 * deliver() and end() copy them under the mutex and call them after releasing it. Once a session
 * has ended, later calls of either do nothing.
 */
#include "platform/fake/scripted_speech_engine.h"

namespace koravo::test {

namespace {
// Hands the calls of a session the service owns to the shared object the test keeps.
class SessionHandle : public SpeechAnalyzerSession {
 public:
  explicit SessionHandle(std::shared_ptr<ScriptedSpeechSession> session) : session_(std::move(session)) {}
  std::optional<AudioFormat> bestAvailableAudioFormat() override { return session_->bestAvailableAudioFormat(); }
  void start(ResultHandler onResult, EndHandler onEnd) override { session_->start(std::move(onResult), std::move(onEnd)); }
  void yield(const AudioBuffer& buffer) override { session_->yield(buffer); }
  void finishInput() override { session_->finishInput(); }
  void finalizeThroughEndOfInput() override { session_->finalizeThroughEndOfInput(); }
  void cancelNow() override { session_->cancelNow(); }
  void setInputDevice(const std::string& uid) override { session_->setInputDevice(uid); }

 private:
  std::shared_ptr<ScriptedSpeechSession> session_;
};
}  // namespace

void ScriptedSpeechSession::deliver(const SpeechResult& result) {
  ResultHandler handler;
  {
    std::lock_guard guard(mutex_);
    if (ended_) return;
    handler = onResult_;
  }
  // Called with the mutex free, so the handler may call back into the session, for example
  // cancelNow(). Before start() there is no handler and the result is dropped.
  if (handler) handler(result);
}

void ScriptedSpeechSession::end(const std::optional<std::string>& failure) {
  EndHandler handler;
  {
    std::lock_guard guard(mutex_);
    if (ended_) return;
    // Set before the handler runs, so the end is told at most once: cancelNow() after an ending
    // finalize only sets `cancelled_`.
    ended_ = true;
    handler = onEnd_;
  }
  if (handler) handler(failure);
}

std::vector<AudioBuffer> ScriptedSpeechSession::yielded() const {
  std::lock_guard guard(mutex_);
  // A copy made under the mutex, so the caller can walk it while another thread yields more.
  return yielded_;
}
bool ScriptedSpeechSession::started() const {
  std::lock_guard guard(mutex_);
  return started_;
}
bool ScriptedSpeechSession::inputFinished() const {
  std::lock_guard guard(mutex_);
  return inputFinished_;
}
bool ScriptedSpeechSession::finalized() const {
  std::lock_guard guard(mutex_);
  return finalized_;
}
bool ScriptedSpeechSession::cancelled() const {
  std::lock_guard guard(mutex_);
  return cancelled_;
}

std::string ScriptedSpeechSession::inputDevice() const {
  std::lock_guard guard(mutex_);
  return inputDevice_;
}

void ScriptedSpeechSession::setInputDevice(const std::string& uid) {
  std::lock_guard guard(mutex_);
  inputDevice_ = uid;
}

void ScriptedSpeechSession::start(ResultHandler onResult, EndHandler onEnd) {
  std::lock_guard guard(mutex_);
  onResult_ = std::move(onResult);
  onEnd_ = std::move(onEnd);
  started_ = true;
  // Thrown last, so after a failed start started() is true and the handlers are kept.
  if (startError) throw SpeechEngineError(*startError);
}

void ScriptedSpeechSession::yield(const AudioBuffer& buffer) {
  std::lock_guard guard(mutex_);
  yielded_.push_back(buffer);
}

void ScriptedSpeechSession::finishInput() {
  std::lock_guard guard(mutex_);
  inputFinished_ = true;
}

void ScriptedSpeechSession::finalizeThroughEndOfInput() {
  {
    std::lock_guard guard(mutex_);
    finalized_ = true;
    // Leaves `finalized_` set but skips the end below.
    if (finalizeError) throw SpeechEngineError(*finalizeError);
  }
  // end() takes the mutex itself, so the block above must close first. Without `endOnFinalize` the
  // session stays open until end() or cancelNow() is called.
  if (endOnFinalize) end();
}

void ScriptedSpeechSession::cancelNow() {
  {
    std::lock_guard guard(mutex_);
    cancelled_ = true;
  }
  end();
}

std::shared_ptr<ScriptedSpeechSession> ScriptedSpeechEngine::lastSession() const {
  std::lock_guard guard(mutex_);
  return last_;
}

void ScriptedSpeechEngine::scriptSessions(std::function<void(ScriptedSpeechSession&)> script) {
  std::lock_guard guard(mutex_);
  script_ = std::move(script);
}

std::unique_ptr<SpeechAnalyzerSession> ScriptedSpeechEngine::makeSession(const std::string& locale) {
  auto session = std::make_shared<ScriptedSpeechSession>(locale);
  {
    std::lock_guard guard(mutex_);
    // Runs before the service gets the session, so the script can set a `startError` in time for
    // start(). The engine's mutex is held, so the script must not call lastSession() or
    // scriptSessions(), which lock it too.
    if (script_) script_(*session);
    last_ = session;
  }
  return std::make_unique<SessionHandle>(session);
}

// An empty function means there is nothing to install. The returned one reads `installationError`
// when it runs, not when it is made, and counts only installations that did not throw. It captures
// `this`, so the engine must outlive it.
std::function<void()> ScriptedSpeechEngine::assetInstallationRequest(const std::string&) {
  if (!offersInstallation) return nullptr;
  return [this] {
    if (installationError) throw SpeechEngineError(*installationError);
    ++installations;
  };
}

}  // namespace koravo::test
