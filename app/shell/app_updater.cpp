/*
 * Copies two updater properties into this object and turns their changes into Qt signals: the
 * constructor starts the updater in the production bundle, seeds one copy and registers callbacks,
 * whose setters stay silent on an unchanged value.
 */
#include "app/shell/app_updater.h"

#include "KoravoCore/settings/build_variant.h"

#include <QPointer>

namespace koravo {

AppUpdater::AppUpdater(SoftwareUpdater& updater, QObject* parent)
    : QObject(parent), updater_(updater), isEnabled_(isProductionBundle()) {
  if (isEnabled_) updater_.start();
  automaticallyChecksForUpdates_ = updater_.automaticallyChecksForUpdates();
  // The callbacks hold a QPointer, which becomes null once this object is destroyed, so a later
  // call does nothing.
  QPointer<AppUpdater> self(this);
  updater_.observe(SoftwareUpdater::Observer{
      [self](bool value) {
        if (self) self->setCanCheck(value);
      },
      [self](bool value) {
        if (self) self->setAutomatic(value);
      },
  });
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool value) {
  updater_.setAutomaticallyChecksForUpdates(value);
  // The signal carries the mirror and not the request: if true was asked for and the mirror is
  // still false, false is announced.
  if (automaticallyChecksForUpdates_ != value) emit automaticallyChecksForUpdatesChanged(automaticallyChecksForUpdates_);
}

void AppUpdater::checkForUpdates() {
  if (isEnabled_ && canCheckForUpdates_) updater_.checkForUpdates();
}

void AppUpdater::setCanCheck(bool value) {
  if (canCheckForUpdates_ == value) return;
  canCheckForUpdates_ = value;
  emit canCheckForUpdatesChanged(value);
}

void AppUpdater::setAutomatic(bool value) {
  if (automaticallyChecksForUpdates_ == value) return;
  automaticallyChecksForUpdates_ = value;
  emit automaticallyChecksForUpdatesChanged(value);
}

}  // namespace koravo
