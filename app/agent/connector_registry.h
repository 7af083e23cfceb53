// The selectable connectors of each kind and the user's stored choice per kind. Main thread only.
#pragma once

#include "KoravoCore/agent/connector_types.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/clock.h"
#include "app/agent/code_host.h"
#include "app/agent/connector.h"
#include "platform/ports/process_runner.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class ConnectorRegistry : public QObject {
  Q_OBJECT
 public:
  // The lists in the order their options are offered; that order decides the fallback choice.
  struct Lists {
    std::vector<std::shared_ptr<PeopleSource>> peoples;
    std::vector<std::shared_ptr<Messaging>> messagings;
    std::vector<std::shared_ptr<CalendarSource>> calendars;
    std::vector<std::shared_ptr<MailSource>> mails;
    std::vector<std::shared_ptr<CodeHost>> codeHosts;
    std::vector<std::shared_ptr<LinkOpener>> linkOpeners;
  };

  ConnectorRegistry(DefaultsStore& defaults, Lists lists, QObject* parent = nullptr);

  DefaultsStore& defaults() const { return defaults_; }
  const Lists& lists() const { return lists_; }

  std::vector<Connector*> connectors(ConnectorKind kind) const;
  // Identity and availability as they are at the time of the call.
  std::vector<ConnectorOption> options(ConnectorKind kind) const;
  // None when the kind is switched off; may be out of range for an empty list.
  std::optional<std::size_t> selectedIndex(ConnectorKind kind) const;
  // Stores a connector id or "off" as the kind's choice and announces the change.
  void select(ConnectorKind kind, std::string_view idOrOff);

  // The chosen connector of the kind, checked against its list; null when off or none.
  PeopleSource* selectedPeople() const { return chosen(lists_.peoples, ConnectorKind::people); }
  CalendarSource* selectedCalendar() const { return chosen(lists_.calendars, ConnectorKind::calendar); }
  CodeHost* selectedCodeHost() const { return chosen(lists_.codeHosts, ConnectorKind::code); }

 signals:
  void changed();

 private:
  template <typename T>
  T* chosen(const std::vector<std::shared_ptr<T>>& list, ConnectorKind kind) const {
    const auto index = selectedIndex(kind);
    return index && *index < list.size() ? list[*index].get() : nullptr;
  }

  DefaultsStore& defaults_;
  Lists lists_;
};

// The connectors of this desktop: people from the address book stand-in, then from the workspace's person
// notes under `home`; GitHub through the `gh` found on `searchPath`. No other kind has a connector.
std::unique_ptr<ConnectorRegistry> makeConnectorRegistry(DefaultsStore& defaults, ProcessRunner& runner,
                                                         const Clock& clock, const std::filesystem::path& home,
                                                         std::string searchPath, QObject* parent = nullptr);

// Stores the Chrome profile for a meeting account's meetings; an empty profile removes the choice.
void setMeetingBrowserProfile(DefaultsStore& defaults, std::string_view profile, std::string_view accountID);

}  // namespace koravo
