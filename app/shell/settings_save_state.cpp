#include "app/shell/settings_save_state.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/log/debug_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <atomic>
#include <memory>

namespace koravo {

SettingsSaveState::SettingsSaveState(DefaultsStore& store, Scheduler& scheduler, QObject* parent)
    : QObject(parent), store_(store), scheduler_(scheduler), unsaved_(store.hasUnsavedChanges()) {
  QPointer<SettingsSaveState> self(this);
  // Both come on the thread that wrote.
  store_.setUnsavedObserver([self](bool unsaved) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, unsaved] {
          if (!self || self->unsaved_ == unsaved) return;
          self->unsaved_ = unsaved;
          emit self->changed();
        },
        Qt::QueuedConnection);
  });
  store_.setRetryRequest([self](Duration delay) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self, delay] { if (self) self->scheduleRetry(delay); }, Qt::QueuedConnection);
  });
}

SettingsSaveState::~SettingsSaveState() {
  store_.setUnsavedObserver({});
  store_.setRetryRequest({});
  if (retry_ != 0) scheduler_.cancel(retry_);
}

void SettingsSaveState::scheduleRetry(Duration delay) {
  // One retry waits at a time; a later failure's wait replaces it.
  if (retry_ != 0) scheduler_.cancel(retry_);
  retry_ = scheduler_.schedule(delay, [this] {
    retry_ = 0;
    store_.retryUnsavedChanges();
  });
}

std::string SettingsSaveState::notice() const {
  return ReasonLocalizer::fill(localized("変更はまだ保存されていません。設定フォルダに書き込めるようになると保存します: %@"),
                               {store_.filePath().parent_path().string()});
}

std::optional<std::string> SettingsSaveState::saveBeforeQuit(std::chrono::milliseconds wait) {
  if (!store_.hasUnsavedChanges()) return std::nullopt;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  store_.whenWrittenAgain([ended](bool, std::uint64_t) { *ended = true; });
  store_.retryUnsavedChanges();
  // The main loop still turns meanwhile: a change taken back there lets the held write go.
  QElapsedTimer timer;
  timer.start();
  while (!*ended && timer.elapsed() < wait.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Whatever the writer thread still has in hand, the answer is this thread's own write, made after it.
  if (store_.writeUnsavedNow()) return std::nullopt;
  const std::string text = ReasonLocalizer::fill(localized("設定の変更を保存できないまま終了しました。設定フォルダに書き込めません: %@"),
                                                 {store_.filePath().parent_path().string()});
  debugLog("[Settings] " + text);
  return text;
}

}  // namespace koravo
