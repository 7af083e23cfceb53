/*
 * Gives connector kinds their stored spellings, titles and settings keys, and picks which
 * connector of a list is in use. The raw value is the link between them: it is read back by
 * comparison and forms part of the settings key, so changing a spelling loses choices stored under
 * the old one.
 */
#include "KoravoCore/agent/connector_types.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo {

std::string_view connectorKindRawValue(ConnectorKind kind) {
  switch (kind) {
    case ConnectorKind::people: return "people";
    case ConnectorKind::messaging: return "messaging";
    case ConnectorKind::calendar: return "calendar";
    case ConnectorKind::mail: return "mail";
    case ConnectorKind::code: return "code";
    case ConnectorKind::links: return "links";
  }
  return "people";
}

std::optional<ConnectorKind> connectorKindFromRawValue(std::string_view raw) {
  // Searching with the forward mapping keeps the two directions in step, but a new kind is found
  // only once it is in kAllConnectorKinds.
  for (ConnectorKind kind : kAllConnectorKinds) {
    if (connectorKindRawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

std::string connectorKindTitle(ConnectorKind kind) {
  switch (kind) {
    case ConnectorKind::people: return localized("宛先");
    case ConnectorKind::messaging: return localized("メッセージ");
    case ConnectorKind::calendar: return localized("カレンダー");
    case ConnectorKind::mail: return localized("メール");
    case ConnectorKind::code: return localized("コード");
    case ConnectorKind::links: return localized("ページを開く");
  }
  return {};
}

std::string connectorChoiceKey(ConnectorKind kind) {
  return "connectors." + std::string(connectorKindRawValue(kind));
}

std::optional<std::size_t> selectedConnectorIndex(std::span<const ConnectorOption> options,
                                                  const std::optional<std::string>& stored) {
  // Tested before the ids, so a connector whose id is "off" could not be selected.
  if (stored && *stored == kConnectorOff) return std::nullopt;
  if (stored) {
    for (std::size_t i = 0; i < options.size(); ++i) {
      // A stored choice holds even when that connector is unavailable; availability counts only
      // when the stored id is absent or not in the list.
      if (options[i].id == *stored) return i;
    }
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].isAvailable) return i;
  }
  return 0;
}

std::string meetingBrowserProfileKey(std::string_view accountID) {
  return "meeting.chrome." + std::string(accountID);
}

}  // namespace koravo
