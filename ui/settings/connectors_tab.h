// The connectors tab: the connectors form over the connector registry and the settings model, one row per
// kind of connector, the choices stored through the registry and the mail signature in the settings.
// The settings window has no tab for it.
#pragma once

#include "ui/settings/connectors_form.h"
#include "ui/settings/deferred_refresh.h"

#include <QWidget>

#include <vector>

namespace koravo {

class ConnectorRegistry;
class TandelSettings;

class ConnectorsTab : public QWidget {
  Q_OBJECT
 public:
  ConnectorsTab(ConnectorRegistry& registry, TandelSettings& settings, QWidget* parent = nullptr);

  ConnectorsForm& form() const { return *form_; }
  // One row per kind, people, messaging, calendar, mail, code and links, as the registry has them now.
  std::vector<ConnectorRow> rows() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void select(const std::string& rowID, const std::string& value);

  ConnectorRegistry& registry_;
  ConnectorsForm* form_ = nullptr;
  // The rows are rebuilt after the picker that made the choice has finished its own signal.
  DeferredRefresh reload_{this, [this] { form_->setRows(rows()); }};
};

}  // namespace koravo
