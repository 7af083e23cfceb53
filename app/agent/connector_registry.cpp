/*
 * Holds one list of connectors per kind and works out the user's choice from the defaults store on
 * each call, so no selection is cached here. The typed getters in the header go through
 * selectedIndex(), which hands options() and the stored string to selectedConnectorIndex(), and
 * then check the index against the typed list. That works only while connectors(), options() and
 * the lists agree on positions, so none of them may filter or reorder.
 */
#include "app/agent/connector_registry.h"

#include "app/agent/contacts_people.h"
#include "app/agent/github_service.h"
#include "app/agent/workspace_people.h"

namespace koravo {

namespace {

// Widens a typed list to base pointers. The pointers are borrowed and stay valid only while a
// shared pointer, such as the one in the registry's lists_, keeps the connector alive.
template <typename T>
void append(std::vector<Connector*>& out, const std::vector<std::shared_ptr<T>>& list) {
  for (const auto& c : list) out.push_back(c.get());
}

}  // namespace

ConnectorRegistry::ConnectorRegistry(DefaultsStore& defaults, Lists lists, QObject* parent)
    : QObject(parent), defaults_(defaults), lists_(std::move(lists)) {}

std::vector<Connector*> ConnectorRegistry::connectors(ConnectorKind kind) const {
  std::vector<Connector*> out;
  switch (kind) {
    case ConnectorKind::people: append(out, lists_.peoples); break;
    case ConnectorKind::messaging: append(out, lists_.messagings); break;
    case ConnectorKind::calendar: append(out, lists_.calendars); break;
    case ConnectorKind::mail: append(out, lists_.mails); break;
    case ConnectorKind::code: append(out, lists_.codeHosts); break;
    case ConnectorKind::links: append(out, lists_.linkOpeners); break;
  }
  return out;
}

std::vector<ConnectorOption> ConnectorRegistry::options(ConnectorKind kind) const {
  std::vector<ConnectorOption> out;
  // An unavailable connector stays in the result with its flag false; leaving it out would shift
  // the index that the typed getters apply to the full list.
  for (const Connector* c : connectors(kind)) out.push_back({c->id(), c->displayName(), c->isAvailable()});
  return out;
}

std::optional<std::size_t> ConnectorRegistry::selectedIndex(ConnectorKind kind) const {
  return selectedConnectorIndex(options(kind), defaults_.stringValue(connectorChoiceKey(kind)));
}

void ConnectorRegistry::select(ConnectorKind kind, std::string_view idOrOff) {
  // Any string is accepted here; how an id without a matching connector is treated is left to
  // selectedConnectorIndex().
  defaults_.setInBackground(connectorChoiceKey(kind), DefaultsValue(std::string(idOrOff)));
  emit changed();
}

std::unique_ptr<ConnectorRegistry> makeConnectorRegistry(DefaultsStore& defaults, ProcessRunner& runner,
                                                         const Clock& clock, const std::filesystem::path& home,
                                                         std::string searchPath, QObject* parent) {
  ConnectorRegistry::Lists lists;
  lists.peoples = {std::make_shared<ContactsPeople>(), std::make_shared<WorkspacePeople>(home)};
  lists.codeHosts = {std::make_shared<GitHubService>(runner, clock, std::move(searchPath))};
  return std::make_unique<ConnectorRegistry>(defaults, std::move(lists), parent);
}

void setMeetingBrowserProfile(DefaultsStore& defaults, std::string_view profile, std::string_view accountID) {
  const std::string key = meetingBrowserProfileKey(accountID);
  if (profile.empty()) {
    defaults.removeInBackground(key);
  } else {
    defaults.setInBackground(key, DefaultsValue(std::string(profile)));
  }
}

}  // namespace koravo
