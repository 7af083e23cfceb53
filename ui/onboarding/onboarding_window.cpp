/*
 * Runs one first-run guide window at a time and keeps it in step with the settings, the shortcuts
 * and the dictation controller. show builds a frame that owns the session, the guide and the
 * content, so all go with it. Guide and shortcut changes lead to render, which hands the content a
 * fresh set of values; the content's actions go back to the guide or the settings. While the
 * window lives, the dictation controller asks trialCapture where a recording should go. Ending the
 * guide passes through the frame's close event, which runs windowWillClose once.
 */
#include "ui/onboarding/onboarding_window.h"

#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/onboarding/onboarding_guide.h"
#include "app/onboarding/onboarding_session.h"
#include "app/shell/tandel_settings.h"
#include "ui/onboarding/onboarding_content.h"
#include "ui/support/close_keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

namespace koravo {

// The window itself: tells its controller when it closes, however that happens, and when it becomes
// the active window again.
class OnboardingWindow::Frame : public QWidget {
 public:
  Frame(std::function<void()> willClose, std::function<void()> activated)
      : willClose_(std::move(willClose)), activated_(std::move(activated)) {}

 protected:
  // The callback is moved out and both members are emptied before the call, so a second close
  // event finds nothing to run and later activation changes stay silent. An ignored close leaves
  // both in place.
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (event->isAccepted() && willClose_) {
      auto call = std::move(willClose_);
      willClose_ = nullptr;
      activated_ = nullptr;
      call();
    }
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // Qt sends ActivationChange on losing activation too, hence the isActiveWindow test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && activated_) activated_();
  }

 private:
  std::function<void()> willClose_;
  std::function<void()> activated_;
};

OnboardingWindow::OnboardingWindow(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
  // Defaults fill only what the caller left empty, so later code calls these two without testing
  // them.
  if (!services_.isKeyWindow) services_.isKeyWindow = [](const QWidget& window) { return window.isActiveWindow(); };
  if (!services_.trayAvailable) services_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

OnboardingWindow::~OnboardingWindow() {
  // Closing only schedules the window's deletion, and no event loop may run after this.
  QPointer<QWidget> open = window_;
  // close() runs windowWillClose before it returns, and that clears window_; the local copy still
  // leads to the frame for the delete.
  if (open) open->close();
  delete open;
  releaseClosedWindows();
}

void OnboardingWindow::releaseClosedWindows() {
  // An entry turns null once the event loop has deleted its window, and deleting null does
  // nothing.
  for (QPointer<QWidget>& closed : closed_) delete closed;
  closed_.clear();
}

OnboardingSession* OnboardingWindow::session() const { return guide_ ? &guide_->session() : nullptr; }

// A visible window is only raised, and the dictation argument is then not taken over. Otherwise
// leftovers of earlier windows are freed before a new one is built.
void OnboardingWindow::show(DictationController& dictation) {
  if (window_ && window_->isVisible()) {
    window_->raise();
    window_->activateWindow();
    return;
  }
  if (window_) delete window_;
  releaseClosedWindows();
  dictation_ = &dictation;

  auto* frame = new Frame([this] { windowWillClose(); }, [this] {
    if (guide_) guide_->activated();
  });
  frame->setWindowTitle(QStringLiteral("Koravo Voice"));
  frame->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  frame->setFixedSize(OnboardingContent::kWidth, OnboardingContent::kHeight);
  frame->setObjectName(QStringLiteral("onboarding.window"));
  closeOnCloseKeys(*frame);

  auto* session = new OnboardingSession(services_.defaults, frame);
  guide_ = new OnboardingGuide(*session, &dictation, services_.settings, services_.status, services_.defaults,
                               services_.microphone, services_.secrets, frame);
  QPointer<QWidget> weakWindow(frame);
  guide_->onFinish = [this] { finish(); };
  // Leaving for later closes the window without calling the guide's finish.
  guide_->onLater = [this] { close(); };

  OnboardingContentActions actions;
  // The content's actions hold the guide weakly and do nothing once it is gone.
  QPointer<OnboardingGuide> guide(guide_);
  actions.perform = [guide](const PermissionRow& row) {
    if (guide) guide->perform(row);
  };
  TandelSettings& settings = services_.settings;
  actions.setLocaleIdentifier = [&settings](const std::string& locale) { settings.setLocaleIdentifier(locale); };
  actions.setReadsInputContext = [&settings](bool on) { settings.setUseScreenContext(on); };
  actions.setKeepsAudio = [&settings](bool on) { settings.setKeepHistoryAudio(on); };
  actions.openConnections = services_.openConnections;
  actions.onBack = [guide] {
    if (guide) guide->back();
  };
  actions.onNext = [guide] {
    if (guide) guide->next();
  };
  actions.onSkipTrial = [guide] {
    if (guide) guide->skipTrial();
  };
  actions.onLater = [guide] {
    if (guide && guide->onLater) guide->onLater();
  };
  content_ = new OnboardingContent(std::move(actions), frame);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  // With content_ as context, both connections end when the content is deleted. Between close and
  // that deletion a signal can still arrive; render then finds content_ null and returns.
  connect(guide_, &OnboardingGuide::changed, content_, [this] { render(); });
  connect(&services_.shortcuts, &HotkeyPreferences::assignmentsChanged, content_, [this] { render(); });

  QPointer<OnboardingSession> weakSession(session);
  // The weak pointers are tested before this is used: the destructor deletes the window, so a copy
  // of the callback that outlives this object returns nothing instead of reaching it.
  dictation.onboardingCapture = [this, weakWindow, weakSession]() -> std::optional<DictationController::OnboardingCapture> {
    if (!weakWindow || !weakSession) return std::nullopt;
    return trialCapture();
  };

  window_ = frame;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Subtracting the frame's own centre turns the screen's centre into a top-left corner: on a
    // 1920 by 1040 area at the origin, a 600 by 500 frame would go to 959 - 299 = 660 and 519 -
    // 249 = 270.
    frame->move(screen->availableGeometry().center() - frame->rect().center());
  }
  render();
  frame->show();
  frame->raise();
  frame->activateWindow();
  guide_->appeared();
}

// Gives nothing unless the window is visible and takes the key presses, blocked on a step other
// than the trial, and a target on the trial step.
std::optional<DictationController::OnboardingCapture> OnboardingWindow::trialCapture() {
  if (!window_ || !window_->isVisible() || !services_.isKeyWindow(*window_)) return std::nullopt;
  OnboardingSession* current = session();
  if (current == nullptr) return std::nullopt;
  if (current->progress().step != OnboardingStep::trial) return DictationController::OnboardingCapture::blocked();
  // The id is fixed at this call, and both callbacks hand the same one back, even if the session
  // has moved on to another trial by then.
  const Uuid id = current->trialID();
  QPointer<OnboardingSession> weakSession(current);
  QPointer<QWidget> weakWindow(window_);
  DictationController::TrialTarget target{
      id,
      [weakSession, id] {
        if (weakSession) weakSession->restartTrial(id);
      },
      [weakSession, weakWindow, id](const std::string& text) {
        // A text that arrives after the window was hidden or closed is dropped.
        if (weakWindow && weakWindow->isVisible() && weakSession) weakSession->receiveTrial(text, id);
      }};
  return DictationController::OnboardingCapture::trial(std::move(target));
}

void OnboardingWindow::render() {
  if (!content_ || !guide_) return;
  const OnboardingSession& s = guide_->session();
  const TandelSettings& settings = services_.settings;
  OnboardingContentValues v;
  v.appName = "Koravo Voice";
  const ShortcutAssignments& keys = services_.shortcuts.assignments();
  v.shortcut = shortcutDisplayLabel(keys.pushToTalk);
  v.shortcutKeyCap = shortcutKeyCapText(keys.pushToTalk);
  v.handsFreeShortcut = shortcutDisplayLabel(keys.handsFree);
  v.progress = s.progress();
  v.snapshot = services_.status.snapshot();
  v.engineReady = guide_->engineReady();
  v.localeIdentifier = settings.localeIdentifier();
  v.speechProvider = settings.speechProvider();
  v.readsInputContext = settings.useScreenContext();
  v.keepsAudio = settings.keepHistoryAudio();
  v.outbound = services_.outbound ? services_.outbound() : std::string();
  v.trial = s.trial();
  v.microphone = guide_->microphone();
  v.avalonKeyMissing = guide_->avalonKeyMissing();
  v.keyringProblem = guide_->keyringProblem();
  // Only these two pages speak of the tray; asking the desktop may cost a call to its session bus.
  const OnboardingStep step = s.progress().step;
  // The condition groups before the question mark, so the other steps report true without asking.
  v.trayAvailable = step != OnboardingStep::welcome && step != OnboardingStep::completion ? true : services_.trayAvailable();
  if (DictationController* d = guide_->dictation()) {
    v.partial = d->partialText();
    // Arming already counts as recording.
    v.recording = d->state() == DictationController::State::arming || d->state() == DictationController::State::recording;
    v.processing = d->state() == DictationController::State::processing;
    v.trialError = d->lastError();
    v.trialErrorIsUploadFailure = d->lastErrorIsUploadFailure();
  }
  content_->setValues(v);
}

void OnboardingWindow::finish() {
  // If the guide declines to finish, the window stays open.
  if (!guide_ || !guide_->finish()) return;
  close();
}

void OnboardingWindow::close() {
  if (window_) window_->close();
}

// Runs inside the frame's close event. The cancel flag is set before discardRecording so that it
// already holds while the recording is dropped.
void OnboardingWindow::windowWillClose() {
  if (dictation_) {
    if (dictation_->activeTrial) {
      dictation_->trialWasCancelled = true;
      dictation_->discardRecording();
    }
    dictation_->onboardingCapture = nullptr;
  }
  // The window, its content, the guide and the session go once the close has run (or with this
  // controller, when no event loop runs any more).
  if (window_) {
    // Deleting at once would destroy the frame while its closeEvent is still on the stack. The
    // entry in closed_ lets show or the destructor free it sooner than the event loop does.
    window_->deleteLater();
    closed_.push_back(window_);
  }
  window_ = nullptr;
  content_ = nullptr;
  guide_ = nullptr;
}

}  // namespace koravo
