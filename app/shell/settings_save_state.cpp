#include "app/shell/settings_save_state.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/log/debug_log.h"
#include "app/shell/unsaved_quit_mark.h"
#include "platform/ports/desktop_notifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

namespace koravo {

namespace {

// The keys not on disk, for a log line.
std::string unsavedPart(const std::vector<std::string>& keys) {
  std::string list;
  for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + key;
  return "（保存されていない項目: " + list + "）";
}

}  // namespace

SettingsSaveState::SettingsSaveState(DefaultsStore& store, Scheduler& scheduler, QObject* parent)
    : SettingsSaveState(store, scheduler, AtQuit{}, parent) {}

SettingsSaveState::SettingsSaveState(DefaultsStore& store, Scheduler& scheduler, AtQuit atQuit, QObject* parent)
    : QObject(parent),
      store_(store),
      scheduler_(scheduler),
      atQuit_(std::move(atQuit)),
      unsaved_(store.hasUnsavedChanges()) {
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

std::string SettingsSaveState::folder() const { return store_.filePath().parent_path().string(); }

std::string SettingsSaveState::notice() const {
  return ReasonLocalizer::fill(localized("変更はまだ保存されていません。設定フォルダに書き込めるようになると保存します: %@"),
                               {folder()});
}

void SettingsSaveState::takeLastQuitMark() {
  if (atQuit_.stateFolder.empty()) return;
  const auto mark = UnsavedQuitMark::take(atQuit_.stateFolder);
  if (!mark) return;
  // A mark that could not be read names no folder: it was this one unless the settings moved.
  const std::string named = mark->settingsFolder.empty() ? folder() : mark->settingsFolder.string();
  lastQuitNotice_ = ReasonLocalizer::fill(
      localized("前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: %@"), {named});
  debugLog("[Settings] 前回の終了で保存されなかった設定の変更を知らせた: " + named + unsavedPart(mark->unsavedKeys));
  emit changed();
}

std::optional<std::string> SettingsSaveState::saveBeforeQuit(std::chrono::milliseconds wait) {
  if (!store_.hasUnsavedChanges()) {
    // What is left is view state (the tab shown last): written if the disk takes it, told nowhere. Within
    // the watchdog's bound all the same, should the disk hang.
    store_.writeUnsavedNow();
    return std::nullopt;
  }
  // Everything said should the write never end is known before it begins.
  const std::string named = folder();
  const std::vector<std::string> keys = store_.unsavedKeys();
  const std::string summary = localized("設定の変更を保存できませんでした");
  const std::string text =
      ReasonLocalizer::fill(localized("設定の変更を保存できないまま終了しました。設定フォルダに書き込めません: %@"), {named});
  DesktopNotifier* notifier = atQuit_.notifier;
  const auto tell = [notifier, summary](std::string body) {
    if (notifier) notifier->notify(summary, body);
  };
  if (atQuit_.prepareForcedEnd) {
    // Said only when the write never ends: that it does not finish, not that the folder refused it.
    const std::string unfinished = ReasonLocalizer::fill(
        localized("設定の変更を保存できないまま終了しました。設定フォルダへの書き込みが終わりません: %@"), {named});
    atQuit_.prepareForcedEnd(ForcedQuitWords{
        "[Settings] 設定の変更を保存できないまま終了しました。設定フォルダへの書き込みが終わりません: " + named + unsavedPart(keys),
        [tell, unfinished] { tell(unfinished); }});
  }
  const bool marked = !atQuit_.stateFolder.empty() && UnsavedQuitMark::write(atQuit_.stateFolder, {named, keys});
  if (!atQuit_.stateFolder.empty() && !marked) {
    debugLog("[Settings] 次の起動で知らせる印を残せない: " + (atQuit_.stateFolder / UnsavedQuitMark::kFileName).string());
  }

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
  const bool saved = store_.writeUnsavedNow();
  if (saved) {
    if (marked && !UnsavedQuitMark::remove(atQuit_.stateFolder)) {
      debugLog("[Settings] 保存できたのに終了の印を消せない: " + (atQuit_.stateFolder / UnsavedQuitMark::kFileName).string());
    }
  } else {
    debugLog("[Settings] 設定の変更を保存できないまま終了しました。設定フォルダに書き込めません: " + named + unsavedPart(keys));
    tell(text);
  }
  if (atQuit_.prepareForcedEnd) atQuit_.prepareForcedEnd(std::nullopt);
  if (saved) return std::nullopt;
  return text;
}

}  // namespace koravo
