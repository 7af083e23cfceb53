// The agent's link to one outside service of one kind, and the kind-specific interfaces. The registry
// offers them per kind; the agent uses the one the user chose.
#pragma once

#include "KoravoCore/agent/connector_types.h"
#include "KoravoCore/agent/people_directory.h"

#include <QCoroTask>

#include <string>

namespace koravo {

class Connector {
 public:
  virtual ~Connector() = default;
  // Stable: it is what the settings store.
  virtual std::string id() const = 0;
  virtual std::string displayName() const = 0;
  // The service can be used on this machine now.
  virtual bool isAvailable() const = 0;
};

// Where the people a request may name come from.
class PeopleSource : public Connector {
 public:
  // Marks the directory to be read again before its next use.
  virtual void markStale() = 0;
  // The directory, read on first use and after markStale(); an unreadable source gives an empty one.
  virtual QCoro::Task<PeopleDirectory> directory() = 0;
};

// The kinds below have no connector on this desktop; a registry offers none of them and the settings
// show the kind with nothing to choose.
class Messaging : public Connector {};
class CalendarSource : public Connector {};
class MailSource : public Connector {};
class LinkOpener : public Connector {};

}  // namespace koravo
