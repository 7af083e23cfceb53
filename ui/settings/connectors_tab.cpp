/*
 * Builds a form row for each connector kind from the registry and hands choices back to it. A
 * choice travels through the form's callback to select and on to the registry, whose changed
 * signal queues a reload that gives the form new rows; showing the tab queues one too. The mail
 * signature goes straight to and from the settings.
 */
#include "ui/settings/connectors_tab.h"

#include "KoravoCore/agent/connector_types.h"
#include "app/agent/connector_registry.h"
#include "app/shell/tandel_settings.h"

#include <QVBoxLayout>

#include <array>

namespace koravo {

namespace {

constexpr std::array<ConnectorKind, 6> kKinds{ConnectorKind::people, ConnectorKind::messaging, ConnectorKind::calendar,
                                              ConnectorKind::mail,   ConnectorKind::code,      ConnectorKind::links};

}  // namespace

ConnectorsTab::ConnectorsTab(ConnectorRegistry& registry, TandelSettings& settings, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName("connectorsTab");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Both lambdas hold settings by reference, so it must outlive the form.
  ConnectorsForm::Signature signature{[&settings] { return settings.mailSignature(); },
                                      [&settings](const std::string& text) { settings.setMailSignature(text); }};
  form_ = new ConnectorsForm(
      rows(), std::move(signature),
      [this](const std::string& rowID, const std::string& value) { select(rowID, value); }, registry.defaults(),
      ConnectorsForm::MeetingSetup{}, this);
  layout->addWidget(form_);
  connect(&registry_, &ConnectorRegistry::changed, this, [this] { reload_.request(); });
}

std::vector<ConnectorRow> ConnectorsTab::rows() const {
  std::vector<ConnectorRow> rows;
  for (const ConnectorKind kind : kKinds) {
    ConnectorRow row{std::string(connectorKindRawValue(kind)), connectorKindTitle(kind), registry_.options(kind),
                     std::string(kConnectorOff)};
    const auto index = registry_.selectedIndex(kind);
    // A missing index, or one past the end, leaves the row at off: with three options, index 2
    // picks the last and index 3 picks none.
    if (index && *index < row.options.size()) row.selection = row.options[*index].id;
    rows.push_back(std::move(row));
  }
  return rows;
}

void ConnectorsTab::select(const std::string& rowID, const std::string& value) {
  // rowID is the raw value that rows() put in the row; one that names no kind changes nothing.
  if (const auto kind = connectorKindFromRawValue(rowID)) registry_.select(*kind, value);
}

void ConnectorsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The connectors' availability may have changed while the tab was hidden.
  reload_.request();
}

}  // namespace koravo
