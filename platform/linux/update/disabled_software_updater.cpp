/*
 * Answers update checks with a message window and tells observers whether another check may start.
 * That answer comes from started_ and message_, so starting, opening the window and closing it are
 * each followed by tellCanCheck(). A check before start(), or while a window is open, does
 * nothing.
 */
#include "platform/linux/update/disabled_software_updater.h"

#include "KoravoCore/i18n/strings.h"

#include <QMessageBox>

namespace koravo {

std::string DisabledSoftwareUpdater::checkMessageTitle() { return localized("アップデートを確認"); }

std::string DisabledSoftwareUpdater::checkMessage() {
  return localized(
      "Koravo Voice はアップデートをダウンロードも実行もしません。新しい版は、このアプリを入手したパッケージの配布元から入れてください。");
}

// The box has no parent, so one still open is deleted here; after it closed, the pointer is null
// and delete does nothing.
DisabledSoftwareUpdater::~DisabledSoftwareUpdater() { delete message_.data(); }

void DisabledSoftwareUpdater::start() {
  if (started_) return;
  started_ = true;
  tellCanCheck();
}

bool DisabledSoftwareUpdater::canCheckForUpdates() const { return started_ && message_.isNull(); }

void DisabledSoftwareUpdater::setAutomaticallyChecksForUpdates(bool) {
  // Nothing could check on a schedule: the switch goes back to off.
  for (const auto& observer : observers_) {
    if (observer.automaticallyChecksForUpdates) observer.automaticallyChecksForUpdates(false);
  }
}

void DisabledSoftwareUpdater::checkForUpdates() {
  if (!canCheckForUpdates()) return;
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(checkMessageTitle()),
                              QString::fromStdString(checkMessage()), QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Closed by its button or the window manager: the next check may start.
  QObject::connect(box, &QDialog::finished, box, [this] {
    // Cleared by hand because Qt deletes the closed box later, and observers must already hear
    // true.
    message_.clear();
    tellCanCheck();
  });
  // Set before tellCanCheck(), so observers hear false while the window is open.
  message_ = box;
  tellCanCheck();
  box->show();
}

void DisabledSoftwareUpdater::observe(Observer observer) {
  if (observer.canCheckForUpdates) observer.canCheckForUpdates(canCheckForUpdates());
  if (observer.automaticallyChecksForUpdates) observer.automaticallyChecksForUpdates(false);
  observers_.push_back(std::move(observer));
}

void DisabledSoftwareUpdater::tellCanCheck() {
  const bool value = canCheckForUpdates();
  for (const auto& observer : observers_) {
    if (observer.canCheckForUpdates) observer.canCheckForUpdates(value);
  }
}

}  // namespace koravo
