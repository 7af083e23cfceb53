// People from the desktop's address book. This desktop offers the agent no address book, so the access
// it reports is a stand-in that says "denied" and the directory stays empty.
#pragma once

#include "app/agent/connector.h"

#include <functional>
#include <mutex>
#include <optional>

namespace koravo {

enum class ContactsAccess { notDetermined, restricted, denied, authorized, limited };

// The access this desktop grants: none.
ContactsAccess standInContactsAccess();

class ContactsPeople final : public PeopleSource {
 public:
  explicit ContactsPeople(std::function<ContactsAccess()> access = standInContactsAccess);

  std::string id() const override { return "contacts"; }
  std::string displayName() const override;
  // Available unless access is restricted or denied: asking has not happened yet counts as available.
  bool isAvailable() const override;

  void markStale() override;
  QCoro::Task<PeopleDirectory> directory() override;

 private:
  std::function<ContactsAccess()> access_;
  struct Snapshot {
    std::optional<PeopleDirectory> directory;
    bool stale = true;
  };
  mutable std::mutex mutex_;
  Snapshot snapshot_;
};

}  // namespace koravo
