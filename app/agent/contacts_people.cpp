/*
 * Serves an address-book people source whose directory is always empty and whose availability
 * comes from an injected access function. directory() fills a snapshot on first use, and
 * markStale() makes the next call rebuild it; both take the same mutex.
 */
#include "app/agent/contacts_people.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo {

ContactsAccess standInContactsAccess() { return ContactsAccess::denied; }

ContactsPeople::ContactsPeople(std::function<ContactsAccess()> access) : access_(std::move(access)) {}

std::string ContactsPeople::displayName() const { return localized("連絡先"); }

bool ContactsPeople::isAvailable() const {
  // Asked again on each call, so a changed answer shows without a new object.
  const ContactsAccess access = access_();
  return access != ContactsAccess::restricted && access != ContactsAccess::denied;
}

void ContactsPeople::markStale() {
  std::lock_guard lock(mutex_);
  snapshot_.stale = true;
}

QCoro::Task<PeopleDirectory> ContactsPeople::directory() {
  // No await follows while the lock is held, so the thread that took it also releases it.
  std::lock_guard lock(mutex_);
  // No address book to read here: a rebuild gives the empty directory.
  if (snapshot_.stale || !snapshot_.directory) {
    snapshot_.directory = PeopleDirectory{};
    snapshot_.stale = false;
  }
  co_return *snapshot_.directory;
}

}  // namespace koravo
